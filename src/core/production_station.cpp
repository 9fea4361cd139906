/*
 * Leads a chip from the operator's press to its recorded outcome. InitialiseLibraries comes first,
 * and PrepareWriters then creates the chip data and chooses writer and package. PressProgram takes
 * the field values through records, serial claim, guard and firmware check, and returns whether to
 * start. For a started run OnActionBegin comes before ExecuteRun and OnActionEnd after it, because
 * they reset and read what the run leaves behind. All steps share the chip data, the chosen
 * writer, the run state and the open attempt. Messages can let other events in, so buttons go off
 * before a message and held changes are looked for afterwards.
 */
#include "core/production_station.h"

#include "actions/action_table.h"
#include "actions/run_preparation.h"
#include "common/utf8_text.h"
#include "core/field_rules.h"
#include "devices/package_names.h"
#include "common/utc_time.h"

namespace tesvar::core {

namespace rec = devices::chip_record;

ProductionStation::ProductionStation(devices::DevicePort& devices, StationView& view, RunCounter& counter)
    : devices_(devices), view_(view), counter_(counter) {}

// Releasing may call the device port, which is held by reference and therefore has to outlive the
// station.
ProductionStation::~ProductionStation() { ReleaseChipData(); }

bool ProductionStation::InitialiseLibraries(int32_t kindMask, int32_t initValue) {
  if (devices_.InitialiseChipData(accessString_, initValue) != 0) {
    view_.ShowMessage(u"Initial Ordalis error", Text());
    return false;
  }
  if (devices_.InitialiseWriter(accessString_, kindMask) != 0) {
    view_.ShowMessage(u"Initial Brevant error", Text());
    return false;
  }
  // A zero mask does not replace the mask already held, which FillWriterList uses to filter the
  // writers.
  if (kindMask != 0) writerKindMask_ = kindMask;
  return true;
}

void ProductionStation::OnInitBegin() {
  state_.InitBegin();
  view_.EnableControls(false);
}

bool ProductionStation::PrepareWriters(bool repeat) {
  std::optional<MissingPackage> told;
  state_.BeginWriterPreparation();
  bool prepared = PrepareWritersOnce(repeat, told);
  // A change that came while a message was open: the writers are read again
  // now, and a package already told missing for the same writer is not told
  // twice.
  while (state_.EndWriterPreparation()) {
    state_.BeginWriterPreparation();
    // Later rounds pass true, so the chip data is created in the first round at most. The caller
    // gets the result of the last round.
    prepared = PrepareWritersOnce(true, told);
  }
  return prepared;
}

bool ProductionStation::PrepareWritersOnce(bool repeat, std::optional<MissingPackage>& told) {
  if (!repeat && !CreateChipData()) return false;
  // This sets writer_, and both the conversion mode and the wanted package follow from its kind,
  // so it has to come first.
  FillWriterList();
  SelectConversionMode();
  // Whatever the package check finds, the writer may be another one that
  // holds another image.
  download_.Invalidate();
  const int32_t kind = devices::WriterKind(writer_);
  // A writer of a kind that is not served has no package to miss: the flag stays false and the
  // package list is left as it was.
  packageMissing_ = IsServedWriterKind(kind) && !FillPackageList();
  if (packageMissing_) {
    // Off before the message: its message loop may deliver a press.
    view_.EnableProgramButton(false);
    const MissingPackage missing{IdentityOf(writer_), PackageOfWriterKind(kind)};
    // An empty `told` differs from every missing package, so the first one is always shown. Later
    // rounds show the message again only for another writer or another package.
    if (told != missing) {
      told = missing;
      view_.ShowMessage(u"IDS_NO_CORRESPOND_PACKAGE_FORMAT", missing.package);
    }
    return false;
  }
  if (!repeat) FinishFirstPreparation();
  view_.EnableProgramButton(WriterConnected() && !state_.Busy());
  return true;
}

void ProductionStation::FinishFirstPreparation() {
  firstPreparationDone_ = true;
  view_.EnableControls(true);
  // Remembered so that the next FillWriterList can select the same writer again.
  savedIdentity_ = IdentityOf(writer_);
}

// Runs the package test again for the writer already chosen, without reading the writers anew or
// showing a message. The caller learns from false that the package is still missing or that there
// is no chip data.
bool ProductionStation::PackageChosen() {
  if (devices::HandleState(chipData_) == 0) return false;
  const int32_t kind = devices::WriterKind(writer_);
  packageMissing_ = IsServedWriterKind(kind) && !FillPackageList();
  if (packageMissing_) {
    view_.EnableProgramButton(false);
    return false;
  }
  // A first preparation that stopped on the package ends now.
  if (!firstPreparationDone_ && state_.Settled()) FinishFirstPreparation();
  view_.EnableProgramButton(WriterConnected() && !state_.Busy());
  return true;
}

// A text that does not fit the mask leaves the field untouched, and the false result is the only
// sign of it.
bool ProductionStation::PutFieldText(IdField field, const Text& text) {
  if (!FieldTextFits(field, FormatOf(field), text)) return false;
  return view_.SetFieldText(field, text);
}

void ProductionStation::NormaliseField(IdField field) {
  if (const std::optional<Text> replacement = NormalisedFieldText(field, view_.FieldText(field), FormatOf(field))) {
    view_.SetFieldText(field, *replacement);
  }
}

std::optional<IdField> ProductionStation::ShowProjectFields() {
  std::optional<IdField> misfit;
  for (const IdField field : {IdField::Code, IdField::Serial}) {
    // PutFieldText stands first in the condition so that both fields are filled even when the code
    // does not fit. If neither fits, the code is the one reported.
    if (!PutFieldText(field, field == IdField::Code ? project_.code : project_.serial) && !misfit) misfit = field;
  }
  NormaliseField(IdField::Code);
  NormaliseField(IdField::Serial);
  return misfit;
}

// Every kind except the second gets the first package, even a kind that is not served.
// MutablePackageOfWriterKind is stricter and returns null for those.
const Text& ProductionStation::PackageOfWriterKind(int32_t kind) const {
  return kind == devices::kWriterKindSecond ? project_.vesk2Package : project_.veskPackage;
}

Text* ProductionStation::MutablePackageOfWriterKind(int32_t kind) {
  if (kind == devices::kWriterKindFirst || kind == devices::kWriterKindFirstAlt) return &project_.veskPackage;
  if (kind == devices::kWriterKindSecond) return &project_.vesk2Package;
  return nullptr;
}

void ProductionStation::ReleaseChipData() {
  // Only a handle in state 1 goes back to the library. The state is then read afresh, and a handle
  // with any other non-zero state is just zeroed.
  if (devices::HandleState(chipData_) == 1) devices_.ReleaseChipData(chipData_);
  if (devices::HandleState(chipData_) != 0) devices::ZeroHandle(chipData_);
}

bool ProductionStation::CreateChipData() {
  const int32_t created = devices_.NewChipData(mcuName_, chipData_);
  if (created != 0) {
    view_.ShowMessage(u"Call function(KPX_NewFile) failed!(Error code:%s)",
                      LowerHexText(static_cast<uint32_t>(created)));
    ReleaseChipData();
    return false;
  }
  unsigned char* record = devices::HandleRecord(chipData_);
  if (record == nullptr) {
    ReleaseChipData();
    return false;
  }
  // No writer is known yet, so the data starts in the first writer's mode. SelectConversionMode
  // changes it once the writer list has been read.
  devices::WriteI32(record, rec::kConversionMode, devices::kConversionModeFirstWriter);
  const int32_t converted = devices_.UpdateCoverData(chipData_);
  if (converted != 0) {
    view_.ShowMessage(u"Call function(KPX_UpdateCoverData) failed!(Error code:%s)",
                      LowerHexText(static_cast<uint32_t>(converted)));
    ReleaseChipData();
    return false;
  }
  return true;
}

void ProductionStation::FillWriterList() {
  writers_ = devices_.Writers(devices_.SupportedWriterKinds(mcuName_, writerKindMask_));
  std::vector<Text> items;
  items.reserve(writers_.size());
  for (const devices::WriterRecord& w : writers_) {
    items.push_back(WriterListItem(w, [this](const std::string& s) { return devices_.FromDeviceText(s); }));
  }
  const int selected = SelectWriter(writers_, savedIdentity_);
  // With nothing selected, writer_ becomes a blank record instead of keeping a writer that has
  // gone.
  writer_ = selected >= 0 ? writers_[static_cast<size_t>(selected)] : devices::WriterRecord{};
  view_.ShowWriters(items, selected);
}

void ProductionStation::SelectConversionMode() {
  if (devices::HandleState(chipData_) == 0) return;
  unsigned char* record = devices::HandleRecord(chipData_);
  const int32_t kind = devices::WriterKind(writer_);
  int32_t mode;
  if (kind == devices::kWriterKindSecond) {
    mode = devices::kConversionModeSecondWriter;
  } else if (kind == devices::kWriterKindFirst || kind == devices::kWriterKindFirstAlt) {
    mode = devices::kConversionModeFirstWriter;
  } else {
    return;
  }
  // The result of this conversion is not looked at. PrepareRun converts again at the press and
  // stops the run on an error.
  devices::WriteI32(record, rec::kConversionMode, mode);
  (void)devices_.UpdateCoverData(chipData_);
}

bool ProductionStation::FillPackageList() {
  if (devices::HandleState(chipData_) == 0) {
    view_.ShowPackages({}, -1);
    return false;
  }
  std::vector<Text> items;
  for (const std::string& name : devices::SplitPackageNames(devices::RecordPackageText(devices::HandleRecord(chipData_)))) {
    items.push_back(devices_.FromDeviceText(name));
  }
  const Text& wanted = PackageOfWriterKind(devices::WriterKind(writer_));
  int selected = -1;
  // Without this test an empty name would count as a prefix of the first item and select it.
  if (!wanted.empty()) {
    for (size_t i = 0; i < items.size(); ++i) {
      // The first item that begins with the wanted name wins, whatever its letter case: "abc"
      // selects "ABC-1" even when "ABC" comes later in the list.
      if (StartsWithNoCase(items[i], wanted)) {
        selected = static_cast<int>(i);
        break;
      }
    }
  }
  view_.ShowPackages(items, selected);
  return selected >= 0;
}

// The tests before BeginPreparing can simply return. After it, every way out without a run has to
// go through AbandonPreparing, whose result tells the caller whether the writers must be prepared
// again.
RunStart ProductionStation::PressProgram() {
  RunStart start;
  serialTakenMeanwhile_ = false;
  if (state_.Busy()) return start;  // a click queued before the controls went off
  savedIdentity_ = IdentityOf(writer_);
  if (!WriterConnected()) {
    view_.ShowStatus(u"IDS_NO_CONNECT_TO_WRITER", Text());
    view_.EnableProgramButton(false);
    return start;
  }
  if (packageMissing_) {
    view_.ShowMessage(u"IDS_NO_CORRESPOND_PACKAGE_FORMAT", PackageOfWriterKind(devices::WriterKind(writer_)));
    view_.EnableProgramButton(false);
    return start;
  }
  if (!LockedValuesKept()) return start;
  if (!state_.BeginPreparing()) return start;
  view_.ShowResult(ResultPicture::Normal);
  // What was typed or chosen since the last look is on record before the
  // chip gets it.
  AuditChanges();
  // The order matters, and the first failure ends the chain. The store has to be open before a
  // serial number can be claimed, the claim fills the field that the guard checks, and the guard
  // may replace the number once more. PrepareRun comes last because it writes the final field
  // values into the chip data.
  const bool prepared = OpenRecords() && ClaimSerial() && GuardSerial() && PrepareRun();
  // The firmware question lets messages through: a writer change seen then
  // leaves the prepared writer record stale, so the run does not start.
  if (!prepared || state_.ChangeHeld()) {
    if (state_.ChangeHeld()) view_.ShowStatus(u"IDS_WRITERS_CHANGED_PRESS_AGAIN", Text());
    start.prepareAgain = state_.AbandonPreparing();
    return start;
  }
  // Decided only now, since the claim and the guard may have changed the serial number in the
  // field.
  const bool download = download_.Needed(view_.FieldText(IdField::Code), view_.FieldText(IdField::Serial),
                                         view_.AutoIncrementChecked());
  // The attempt is written as the last step, so a press that was stopped earlier leaves no attempt
  // in the records.
  if (!BeginRecord(download)) {
    start.prepareAgain = state_.AbandonPreparing();
    return start;
  }
  start.start = true;
  start.download = download;
  return start;
}

bool ProductionStation::OpenRecords() {
  // Stations without records pass here. With records on, a store that does not open stops the
  // press before a chip is touched.
  if (!records_.Enabled()) return true;
  const records::StoreStatus status = records_.Open();
  if (status.Ok()) {
    if (const std::string notice = records_.TakeOpeningNotice(); !notice.empty()) {
      view_.ShowMessage(u"IDS_RECORDS_MIGRATED", FromUtf8(notice));
    }
    return true;
  }
  view_.ShowMessage(u"IDS_RECORDS_UNAVAILABLE", FromUtf8(status.reason));
  return false;
}

// In line mode the field does not decide: the line's server hands out the
// serial number, in one transaction, and the field shows it.
bool ProductionStation::ClaimSerial() {
  records_.claimedSerial.reset();
  // Without a serial authority the number in the field stands and claimedSerial stays empty, which
  // later tells GuardSerial to look for a free number in the records.
  if (!records_.Enabled() || records_.Store()->Serials() == nullptr) return true;
  const uint64_t code = ParseFieldValue(view_.FieldText(IdField::Code), project_.codeFormat);
  const uint64_t first = ParseFieldValue(view_.FieldText(IdField::Serial), project_.snFormat);
  uint64_t serial = 0;
  records::StoreStatus status = records_.Store()->Serials()->Claim(code, first, records_.Identity(), serial);
  // A claim whose chip may be programmed (a station stopped while the writer
  // worked) is passed over; with the guard on, the operator is asked first.
  if (status.Ok() && !records_.GuardOn()) {
    // ClaimPastProgrammed starts from claimedSerial, so it is set for that call and cleared again.
    // It gets its lasting value below, once the field has accepted the number.
    records_.claimedSerial = serial;
    std::optional<records::ProgrammedChip> found;
    status = records_.Store()->FindProgrammed(code, serial, found);
    if (status.Ok() && found) status = ClaimPastProgrammed(code, serial);
    records_.claimedSerial.reset();
  }
  if (status.code == records::StoreCode::NoFreeSerial) {
    view_.ShowMessage(u"IDS_NO_FREE_SERIAL", view_.FieldText(IdField::Serial));
    return false;
  }
  if (!status.Ok()) {
    records_.Drop();
    view_.ShowMessage(u"IDS_RECORDS_UNAVAILABLE", FromUtf8(status.reason));
    return false;
  }
  // A claimed number that the field cannot hold in its format stops the press.
  if (!PutFieldText(IdField::Serial, PrintFieldValue(serial, project_.snFormat))) return false;
  AuditBaseline();
  records_.claimedSerial = serial;
  records_.claimedCode = code;
  return true;
}

bool ProductionStation::GuardSerial() {
  if (!records_.GuardOn()) return true;
  records::RecordStore& store = *records_.Store();
  const Text serialText = view_.FieldText(IdField::Serial);
  const uint64_t code = ParseFieldValue(view_.FieldText(IdField::Code), project_.codeFormat);
  const uint64_t serial = ParseFieldValue(serialText, project_.snFormat);
  std::optional<records::ProgrammedChip> found;
  records::StoreStatus status = store.FindProgrammed(code, serial, found);
  // Only a look-up that succeeded and found nothing lets the number through. A failed look-up goes
  // on to the error handling below.
  if (status.Ok() && !found) return true;
  uint64_t next = 0;
  if (status.Ok()) {
    // A claimed number is followed by the server's next one; otherwise the store names the next
    // free number after the one in the field.
    status = records_.claimedSerial ? ClaimPastProgrammed(code, next) : store.NextFreeSerial(code, serial, next);
  }
  if (status.code == records::StoreCode::NoFreeSerial) {
    view_.ShowMessage(u"IDS_NO_FREE_SERIAL", serialText);
    return false;
  }
  if (!status.Ok()) {
    records_.Drop();
    view_.ShowMessage(u"IDS_RECORDS_UNAVAILABLE", FromUtf8(status.reason));
    return false;
  }
  // `found` holds a chip here: a successful look-up without one has returned above, and a failed
  // look-up has left through the status test.
  const UsedSerial used{serialText, FromUtf8(found->timeUtc), FromUtf8(found->computer),
                        PrintFieldValue(next, project_.snFormat), found->result == records::RunResult::Unknown,
                        FromUtf8(found->archive)};
  // A refusal ends the press and leaves the old number in the field.
  if (!view_.ConfirmNextFreeSerial(used)) return false;
  if (!PutFieldText(IdField::Serial, used.nextText)) return false;
  Audit("next_free_serial_accepted", serialText, used.nextText);
  AuditBaseline();
  view_.MarkProjectChanged();
  return true;
}

// In line mode the next serial is the server's to give, never a gap in the
// records: another station's claim could be that gap. A programmed claim
// (a chip whose outcome a killed station never wrote) is spent.
records::StoreStatus ProductionStation::ClaimPastProgrammed(uint64_t code, uint64_t& serial) {
  // Needs claimedSerial to be set and the store to have a serial authority. ClaimSerial sees to
  // both before either caller gets here.
  records::RecordStore& store = *records_.Store();
  records::SerialAuthority& serials = *store.Serials();
  const records::StationIdentity station = records_.Identity();
  const uint64_t start = *records_.claimedSerial;
  uint64_t claimed = start;
  for (;;) {
    // Spends the number held and claims another. If 7 is held and programmed, 7 is marked used and
    // the server may give 8; if 8 is programmed too, the next round spends 8.
    records::StoreStatus status = serials.MarkUsed(code, claimed, station);
    if (status.Ok()) status = serials.Claim(code, claimed, station, claimed);
    if (!status.Ok()) return status;
    // Updated in every round, so it names the number the station holds even when the look-up that
    // follows fails.
    records_.claimedSerial = claimed;
    // Being given the starting number again means that the claims have come round without finding
    // a free one. Without this test the loop would not end.
    if (claimed == start) {
      return records::StoreStatus::Failure(records::StoreCode::NoFreeSerial, "every serial number is programmed");
    }
    std::optional<records::ProgrammedChip> found;
    status = store.FindProgrammed(code, claimed, found);
    // A failed look-up also leaves here, so the caller has to test the status before it uses the
    // serial number.
    if (!status.Ok() || !found) {
      serial = claimed;
      return status;
    }
  }
}

bool ProductionStation::BeginRecord(bool download) {
  if (!records_.Enabled()) return true;
  const StationContext& context = records_.Context();
  const int32_t kind = devices::WriterKind(writer_);
  records::Attempt a;
  a.timeUtc = UtcTimestampText(std::chrono::system_clock::now());
  a.computer = ToUtf8(context.computer);
  a.user = ToUtf8(context.user);
  a.version = ToUtf8(context.version);
  a.project = ToUtf8(projectFile_);
  a.mcu = ToUtf8(mcuName_);
  a.package = ToUtf8(PackageOfWriterKind(kind));
  a.writerName = ToUtf8(devices_.FromDeviceText(WriterName(writer_)));
  a.writerKind = kind;
  a.writerPort = ToUtf8(devices_.FromDeviceText(WriterPort(writer_)));
  a.writerIdentity = IdentityHex(IdentityOf(writer_));
  a.code = ParseFieldValue(view_.FieldText(IdField::Code), project_.codeFormat);
  a.serialText = ToUtf8(view_.FieldText(IdField::Serial));
  a.serial = ParseFieldValue(view_.FieldText(IdField::Serial), project_.snFormat);
  a.serialFormat = project_.snFormat;
  a.stationId = ToUtf8(context.stationId);
  a.fingerprint = ToUtf8(CurrentFingerprint());
  a.cycleId = cycleId_;
  // The site belongs to a cycle, so without a cycle id it is recorded as 0.
  a.cycleSite = cycleId_.empty() ? 0 : cycleSite_;
  records::RecordId id = 0;
  // With the guard on, its look-up is made again with the attempt, in one
  // transaction: another station on the store may have taken the serial
  // number since the guard looked.
  std::optional<records::ProgrammedChip> taken;
  const records::StoreStatus status = records_.GuardOn() ? records_.Store()->BeginUnlessProgrammed(a, id, taken)
                                                         : records_.Store()->BeginAttempt(a, id);
  if (status.Ok() && taken) {
    serialTakenMeanwhile_ = true;
    view_.ShowMessage(u"IDS_SERIAL_TAKEN_MEANWHILE", view_.FieldText(IdField::Serial));
    return false;
  }
  if (!status.Ok()) {
    records_.Drop();
    view_.ShowMessage(u"IDS_RECORDS_UNAVAILABLE", FromUtf8(status.reason));
    return false;
  }
  // The id marks the attempt as open: FinishRecord writes an outcome only when there is one.
  records_.attempt = id;
  // The steady clock measures the duration, so setting the computer's time during a run does not
  // distort it.
  records_.attemptStarted = std::chrono::steady_clock::now();
  records_.attemptDownloads = download;
  return true;
}

records::StoreStatus ProductionStation::FinishRecord(int32_t result) {
  // With records off no attempt was begun, and having nothing to write counts as success.
  if (!records_.attempt) return records::StoreStatus::Success();
  records::Outcome outcome;
  outcome.ok = result == 0;
  // The cast keeps the bits of the library's code, so -1 is recorded as 0xFFFFFFFF.
  outcome.error = static_cast<uint32_t>(result);
  // A run whose writer was never asked leaves the chip as it was: its record
  // says so, where a plain failure would leave the reader guessing.
  outcome.message = writerAsked_ ? ToUtf8(lastWriterMessage_) : std::string(kNeverProgrammedMessage);
  outcome.downloaded = records_.attemptDownloads;
  outcome.durationMs = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - records_.attemptStarted)
                                                 .count());
  return records_.Finish(outcome);
}

void ProductionStation::TellOutcomeKept(bool ok, const records::StoreStatus& status) {
  if (status.Ok()) return;
  // The outcome is kept and written before the next press; until then the
  // attempt counts as programmed, so its serial number is never given again.
  view_.ShowMessage(ok ? u"IDS_GOOD_CHIP_NOT_RECORDED" : u"IDS_OUTCOME_NOT_RECORDED", FromUtf8(status.reason));
}

bool ProductionStation::WritePendingOutcomes(bool tellFailure) {
  if (!records_.OutcomePending()) return true;
  // Opening the store also writes the outcomes that were kept, so success here means that none is
  // waiting.
  const records::StoreStatus status = records_.Open();
  if (status.Ok()) return true;
  if (tellFailure) view_.ShowMessage(u"IDS_OUTCOME_STILL_NOT_RECORDED", FromUtf8(status.reason));
  return false;
}

void ProductionStation::ShowOutcomeStatus(bool ok) {
  const char16_t* plain = ok ? u"Execute Success" : u"Execute Failed";
  records::RecordStore* store = records_.Store();
  if (store == nullptr) {
    view_.ShowStatus(plain, Text());
    return;
  }
  // Attempts are stamped in UTC while "today" is a local day, so the day's limits are converted:
  // where local time is two hours ahead, the day begins at 22:00 UTC of the date before.
  const auto [from, to] = LocalDayUtcRange(std::chrono::system_clock::now(), records_.Context().localMidnight);
  uint64_t today = 0;
  // A count that cannot be read only costs the number in the status line; the chip's result is
  // shown all the same.
  if (!store->CountOkChips(ToUtf8(projectFile_), from, to, today).Ok()) {
    view_.ShowStatus(plain, Text());
    return;
  }
  view_.ShowStatus(ok ? u"IDS_EXECUTE_SUCCESS_TODAY" : u"IDS_EXECUTE_FAILED_TODAY", DecimalText(today));
}

bool ProductionStation::PrepareRun() {
  if (devices::HandleState(chipData_) == 0) return false;
  unsigned char* record = devices::HandleRecord(chipData_);
  // The mode in the chip data decides which firmware is checked, not the writer's kind. With any
  // other mode the press ends here without a message.
  const int32_t mode = devices::ReadI32(record, rec::kConversionMode);
  if (mode == devices::kConversionModeFirstWriter) {
    if (!CheckFirmwareState(devices::kWriterKindFirst)) return false;
  } else if (mode == devices::kConversionModeSecondWriter) {
    if (!CheckFirmwareState(devices::kWriterKindSecond)) return false;
  } else {
    return false;
  }
  // The code and serial number go into the record before the conversion, so that the converted
  // data is made from this press's values.
  PatchIdentification();
  const int32_t converted = devices_.UpdateCoverData(chipData_);
  if (converted != 0) {
    ShowErrorCode(u"UpdateCovertData failed!(Error code:%0x)", converted);
    return false;
  }
  return true;
}

bool ProductionStation::CheckFirmwareState(int32_t kind) {
  bool packageMissing = false;
  const std::optional<int32_t> result = CallFirmwareCheck(kind, packageMissing);
  if (!result) {
    if (packageMissing) view_.ShowMessage(u"IDS_NO_CORRESPOND_PACKAGE_FORMAT", PackageOfWriterKind(kind));
    return false;
  }
  if (*result != 0 && !ConfirmFirmwareResult(*result)) return false;
  // Reached only when the check passed or the operator agreed to go on; a refused check leaves the
  // flag as it is.
  SetFirmwareCheckFlag(devices::RecordFirmwareBlock(devices::HandleRecord(chipData_)), 0);
  return true;
}

// An empty result means that the library was not asked, either for want of a firmware block or
// because the package is missing, and packageMissing tells the two apart. A value is the library's
// own answer, with 0 for passed.
std::optional<int32_t> ProductionStation::CallFirmwareCheck(int32_t kind, bool& packageMissing) {
  packageMissing = false;
  unsigned char* block = devices::RecordFirmwareBlock(devices::HandleRecord(chipData_));
  if (block == nullptr) return std::nullopt;
  const int32_t mode = kind == devices::kWriterKindSecond ? devices::kConversionModeSecondWriter
                                                          : devices::kConversionModeFirstWriter;
  if (!FillFirmwareBlock(block, mode, devices_.ToDeviceText(PackageOfWriterKind(kind)),
                         static_cast<uint8_t>(buzzerIndex_))) {
    packageMissing = true;
    return std::nullopt;
  }
  return devices_.UpdateFirmware(writer_, kind, chipData_);
}

// Makes the same library call as a press but shows no message and asks nothing, so it can serve a
// report. It does write the package and the buzzer choice into the firmware block.
FirmwareState ProductionStation::CheckFirmwareQuietly() {
  FirmwareState state;
  if (!WriterConnected() || devices::HandleState(chipData_) == 0) return state;
  const int32_t mode = devices::ReadI32(devices::HandleRecord(chipData_), rec::kConversionMode);
  if (mode != devices::kConversionModeFirstWriter && mode != devices::kConversionModeSecondWriter) return state;
  const int32_t kind = mode == devices::kConversionModeSecondWriter ? devices::kWriterKindSecond
                                                                     : devices::kWriterKindFirst;
  bool packageMissing = false;
  const std::optional<int32_t> result = CallFirmwareCheck(kind, packageMissing);
  state.checked = result.has_value();
  state.packageMissing = packageMissing;
  // An unanswered check also gives 0 here, so the result means "passed" only when `checked` is
  // true.
  state.result = result.value_or(0);
  return state;
}

bool ProductionStation::ConfirmFirmwareResult(int32_t result) {
  // This one code is a question to the operator. Every other non-zero code is an error, and the
  // run does not go on.
  if (result == devices::kFirmwareAskOperator) return view_.ConfirmFirmwareUpdate();
  ShowErrorCode(u"Check Firmware state failed!(Error code:%0x)", result);
  return false;
}

// Library error codes are shown in lower-case hexadecimal, without the
// language lookup.
void ProductionStation::ShowErrorCode(TextView format, int32_t code) {
  // The code is printed as its 32-bit pattern: 26 appears with the digits 1a, and -1 as ffffffff.
  view_.ShowErrorText(ReplaceAll(format, u"%0x", LowerHexText(static_cast<uint32_t>(code))));
}

void ProductionStation::PatchIdentification() {
  unsigned char* record = devices::HandleRecord(chipData_);
  // Read from the fields again, because the claim or the guard may have put another number there
  // since the press.
  const uint64_t code = ParseFieldValue(view_.FieldText(IdField::Code), project_.codeFormat);
  const uint64_t serial = ParseFieldValue(view_.FieldText(IdField::Serial), project_.snFormat);
  PatchVoiceSetting(record);
  PatchIdentificationEntries(record, code, serial, project_.autoIncrement);
}

int32_t ProductionStation::ExecuteRun(uint32_t actionBits, bool download) {
  return RunActionSequence(actionBits, download, [this](const char16_t* name, int32_t downloadFlag) {
    // Set before the call, so that a run that fails inside the library still counts as one in
    // which the writer was asked. FinishRecord chooses the recorded message by it.
    writerAsked_ = true;
    // Counted before and after the call: a finished call adds two, and a call still under way has
    // added only one.
    ++writerCalls_;
    const int32_t result = devices_.ExecuteAction(writer_, name, chipData_, downloadFlag);
    ++writerCalls_;
    return result;
  });
}

void ProductionStation::OnActionBegin() {
  // Has to be cleared before ExecuteRun; otherwise a run that never reaches the writer would be
  // recorded with the previous run's message.
  writerAsked_ = false;
  view_.ShowStatus(u"Executing...", Text());
  view_.ShowWriterText(Text(), Text());
}

void ProductionStation::ShowTranslatedWriterMessage() {
  view_.ShowWriterText(devices_.TranslateMessage(lastWriterMessage_, language_), Text());
}

bool ProductionStation::OnActionEnd(int32_t result) {
  // The operator sees the chip's result before being told its record waits.
  const records::StoreStatus recorded = FinishRecord(result);
  if (result != 0) {
    view_.ShowResult(ResultPicture::Fail);
    counter_.CountFailure();
    view_.ShowCounters();
    ShowOutcomeStatus(false);
    ShowTranslatedWriterMessage();
    TellOutcomeKept(false, recorded);
    // A limit of 0 turns the count off. With a limit of 3, the third failure in a row shows the
    // message and the count starts again, so the next message needs three more. A good chip also
    // sets it back to 0.
    if (failureLimit_ != 0 && ++failuresInRow_ >= failureLimit_) {
      view_.ShowMessage(u"IDS_FAILURES_IN_ROW", DecimalText(uint64_t{failuresInRow_}));
      failuresInRow_ = 0;
    }
    return false;
  }
  failuresInRow_ = 0;
  // The field moves on only after the attempt is finished, and BeginRecord took the programmed
  // number from it before the run.
  PutFieldText(IdField::Serial,
               SerialTextAfterSuccess(view_.FieldText(IdField::Serial), project_.snFormat, project_.autoIncrement));
  AuditBaseline();
  if (project_.autoIncrement) view_.MarkProjectChanged();
  counter_.CountSuccess();
  view_.ShowCounters();
  view_.ShowResult(ResultPicture::Ok);
  ShowOutcomeStatus(true);
  lastWriterMessage_.clear();
  // Remembers the fields as they stand after the increment. If 41 was programmed and the field now
  // shows 42, then 42 is kept, and a press with untouched fields needs no new download.
  download_.Downloaded(view_.FieldText(IdField::Code), view_.FieldText(IdField::Serial), view_.AutoIncrementChecked());
  TellOutcomeKept(true, recorded);
  return true;
}

}  // namespace tesvar::core
