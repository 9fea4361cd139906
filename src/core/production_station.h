#pragma once
// The production core: writer and chip-data preparation, the run's
// preparation, the outcome of each run and the station's state, shared by
// the window and the command-line station. It reaches the libraries, the
// screen and the counters only through its ports.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_port.h"
#include "core/audit_changes.h"
#include "core/download_decision.h"
#include "core/firmware_state.h"
#include "core/project_fingerprint.h"
#include "core/project_values.h"
#include "core/run_records.h"
#include "core/run_counter.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/writer_selection.h"

namespace tesvar::core {

// The message a record keeps for a run whose writer was never asked to
// program: its chip is as it was.
inline constexpr char kNeverProgrammedMessage[] = "not programmed: the run ended before the writer was asked";

// What a press of the program-and-lock button leads to.
struct RunStart {
  bool start = false;         // run the actions now
  bool download = false;      // download the image first
  bool prepareAgain = false;  // a writer change was held: prepare again now
};

class ProductionStation {
public:
  ProductionStation(devices::DevicePort& devices, StationView& view, RunCounter& counter);
  ~ProductionStation();
  ProductionStation(const ProductionStation&) = delete;
  ProductionStation& operator=(const ProductionStation&) = delete;

  StationStateMachine& State() { return state_; }
  const StationStateMachine& State() const { return state_; }
  ProjectValues& Project() { return project_; }
  const ProjectValues& Project() const { return project_; }

  void SetChip(TextView mcuName) { mcuName_ = Text(mcuName); }
  void SetAccessString(TextView access) { accessString_ = Text(access); }
  void SetBuzzerIndex(int32_t index) { buzzerIndex_ = index; }
  // After this many failed chips in a row the operator is told before the
  // next press (a worn socket otherwise eats a tray); 0 never.
  void SetFailureLimit(uint32_t limit) { failureLimit_ = limit; }
  int32_t BuzzerIndex() const { return buzzerIndex_; }
  void SetLanguage(TextView name) { language_ = Text(name); }
  // The production records; off unless configured.
  void ConfigureRecords(RecordSettings settings, StoreOpener opener, StationContext context) {
    records_.Configure(settings, std::move(opener), std::move(context));
  }
  RunRecords& Records() { return records_; }
  // The project file as the records name it.
  void SetProjectFile(TextView path) { projectFile_ = Text(path); }
  // The automated handler's cycle the next presses belong to, and this
  // site's number in it; their records keep both. Empty: no cycle.
  void SetCycle(std::string cycleId, uint32_t site) {
    cycleId_ = std::move(cycleId);
    cycleSite_ = site;
  }
  // The platform's digest for the product fingerprint each record keeps.
  void SetDigest(IDigest* digest) { digest_ = digest; }
  // The fingerprint of the values a press would program now.
  Text CurrentFingerprint();

  // The audit trail, in the records store whenever records are kept. A
  // failure shows the records-unavailable status and keeps the station going.
  void SetEngineerSignedIn(bool signedIn) { engineerSignedIn_ = signedIn; }
  // The engineer's edits go on record as the engineer's before the lock.
  void SignOutEngineer(const Text& how);
  // While operator mode locks the fields, a press programs the values the
  // station showed last: text another program wrote into a locked control
  // is put back and the press programs nothing.
  void SetOperatorMode(bool on) { operatorMode_ = on; }
  void Audit(const char* what, const Text& oldValue, const Text& newValue);
  // Records every value that changed since the last look (typed, chosen),
  // then takes the current values as the last look.
  void AuditChanges();
  // The current values become the last look without an event: a project
  // just opened, a serial number the station stepped or claimed itself.
  void AuditBaseline() { audited_ = AuditedNow(); }

  // Both initialise exports with the installation's access string; a
  // failure has been shown. Callable from the initialisation thread.
  [[nodiscard]] bool InitialiseLibraries(int32_t kindMask, int32_t initValue);

  void OnInitBegin();
  // The preparation after the initialisation (repeat false: the chip data
  // is created first) or after a change of the attached writers. False when
  // it stopped on a shown failure.
  bool PrepareWriters(bool repeat);
  // The chip lacks the project's package for the current writer's model: no
  // press may run until a preparation or a package choice finds it.
  bool PackageMissing() const { return packageMissing_; }
  // The operator chose the current writer model's package: checked again,
  // and the button follows. False when the chip still lacks it.
  bool PackageChosen();
  // The current writer's firmware checked as a press checks it, asking no
  // one and showing nothing: what an installation check reports.
  FirmwareState CheckFirmwareQuietly();

  // The only way a code or serial-number text reaches a field: refused
  // (false) when it does not fit the field's mask in the project's format.
  bool PutFieldText(IdField field, const Text& text);
  // A field's text out of range becomes the largest value of its format.
  void NormaliseField(IdField field);
  // The project's code and serial number put into the fields, then
  // normalised. A text that does not fit leaves the field as it was; the
  // first such field is returned.
  std::optional<IdField> ShowProjectFields();

  // A press of the program-and-lock button.
  RunStart PressProgram();
  // The last press stopped because another station on the store programmed
  // its serial number between the guard's look-up and the attempt.
  bool SerialTakenMeanwhile() const { return serialTakenMeanwhile_; }
  // The run's actions on the action thread; 0 or the library's error code.
  int32_t ExecuteRun(uint32_t actionBits, bool download);
  // Steps by one as each writer action begins and as it returns: odd while
  // one runs, so that another thread can see a call that never returns.
  uint32_t WriterCallMark() const { return writerCalls_.load(); }
  void OnActionBegin();
  void OnWriterMessage(TextView message) { lastWriterMessage_ = Text(message); }
  // True on success.
  bool OnActionEnd(int32_t result);
  // Outcomes the records refused are kept and written before the next press;
  // this writes them now, as a front end does before it ends. False when one
  // is still not written, which is shown when `tellFailure`.
  bool WritePendingOutcomes(bool tellFailure);
  // Every outcome so far is in the records.
  bool OutcomesRecorded() const { return !records_.OutcomePending(); }
  // Shows the last writer message again, in the current language.
  void ShowTranslatedWriterMessage();
  bool HasWriterMessage() const { return !lastWriterMessage_.empty(); }
  const Text& LastWriterMessage() const { return lastWriterMessage_; }

  const Text& PackageOfWriterKind(int32_t kind) const;
  Text* MutablePackageOfWriterKind(int32_t kind);
  const devices::WriterRecord& CurrentWriter() const { return writer_; }
  const std::vector<devices::WriterRecord>& Writers() const { return writers_; }
  devices::ChipDataHandle& ChipData() { return chipData_; }
  // Chooses the writer of that identity for the next preparation.
  void SaveWriterIdentity(const WriterIdentity& identity) { savedIdentity_ = identity; }
  bool WriterConnected() const { return devices::WriterConnected(writer_); }
  void ReleaseChipData();

private:
  // False, with the locked values shown again, when a locked value changed
  // without the station.
  bool LockedValuesKept();
  int32_t FormatOf(IdField field) const { return field == IdField::Code ? project_.codeFormat : project_.snFormat; }
  void FinishFirstPreparation();
  bool CreateChipData();
  // A package told missing, and for which writer.
  struct MissingPackage {
    WriterIdentity writer{};
    Text package;
    bool operator==(const MissingPackage&) const = default;
  };
  bool PrepareWritersOnce(bool repeat, std::optional<MissingPackage>& told);
  void FillWriterList();
  void SelectConversionMode();
  bool FillPackageList();
  bool PrepareRun();
  bool CheckFirmwareState(int32_t kind);
  // Fills the firmware block for the writer model and has the library check;
  // nothing when the block cannot be filled.
  std::optional<int32_t> CallFirmwareCheck(int32_t kind, bool& packageMissing);
  bool ConfirmFirmwareResult(int32_t result);
  void PatchIdentification();
  void ShowErrorCode(TextView format, int32_t code);
  // False when the run must not start; the reason has been shown.
  bool OpenRecords();
  bool ClaimSerial();
  bool GuardSerial();
  records::StoreStatus ClaimPastProgrammed(uint64_t code, uint64_t& serial);
  bool BeginRecord(bool download);
  // A failure: the outcome is kept for later.
  records::StoreStatus FinishRecord(int32_t result);
  void TellOutcomeKept(bool ok, const records::StoreStatus& status);
  void ShowOutcomeStatus(bool ok);
  AuditedValues AuditedNow();

  devices::DevicePort& devices_;
  StationView& view_;
  RunCounter& counter_;
  StationStateMachine state_;
  ProjectValues project_;
  DownloadDecision download_;
  Text mcuName_;
  Text accessString_;
  Text language_;
  int32_t buzzerIndex_ = 0;
  uint32_t failureLimit_ = 0;
  uint32_t failuresInRow_ = 0;
  int32_t writerKindMask_ = devices::kWriterKindMask;
  devices::ChipDataHandle chipData_{};
  devices::WriterRecord writer_{};
  std::vector<devices::WriterRecord> writers_;
  WriterIdentity savedIdentity_{};
  bool packageMissing_ = false;
  bool serialTakenMeanwhile_ = false;
  bool firstPreparationDone_ = false;
  Text lastWriterMessage_;
  // Set on the action thread once the run asks the writer.
  std::atomic<bool> writerAsked_{false};
  std::atomic<uint32_t> writerCalls_{0};
  RunRecords records_;
  IDigest* digest_ = nullptr;
  bool engineerSignedIn_ = false;
  bool operatorMode_ = false;
  AuditedValues audited_;
  Text projectFile_;
  std::string cycleId_;
  uint32_t cycleSite_ = 0;
};

}  // namespace tesvar::core
