/*
 * Carries out one command line and turns its outcome into the process exit code. Engineer and
 * records commands, and the gang's supervisor, branch off in Run; the other commands go through
 * SetUp, which takes the bench, loads the device libraries, makes a hidden window, loads the
 * project and prepares the writers, in that order. Program then presses once per chip: the actions
 * run on a worker thread while this thread delivers the window's messages, and a stepped serial
 * number is saved before the next press. Failures travel back as exit codes, so a step runs only
 * when those before it succeeded.
 */
#include "cmd/win/command_station.h"

#include <chrono>
#include <cstdlib>

#include "app/tesvar_app.h"
#include "actions/action_table.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/engineer_command.h"
#include "cmd/win/operator_gate.h"
#include "cmd/win/serve_command.h"
#include "core/win/bcrypt_digest.h"
#include "common/private_messages.h"
#include "common/win/local_day.h"
#include "common/utf8_text.h"
#include "core/production_settings_seen.h"
#include "core/project_values.h"
#include "core/record_config.h"
#include "core/win/record_setup.h"
#include "records/audit_csv.h"
#include "records/local_days.h"
#include "gang/site_protocol.h"
#include "records/csv_export.h"
#include "records/daily_summary.h"
#include "records/postgres_schema.h"
#include "devices/win/device_libraries.h"
#include "project/code_serial.h"
#include "project/fresh_code.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"
#include "common/win/win_text.h"
#include "core/win/guarded_config.h"
#include "app/win/machine_scope_registry.h"

namespace tesvar::cmd {

// Static because a console handler is called without an object, and atomic because Windows calls
// it on a thread of its own.
std::atomic<bool> CommandStation::stopRequested{false};

namespace {

constexpr wchar_t kBenchWindowClass[] = L"TesvarCmdBench";
// A press that keeps losing the race to other stations is a store in
// trouble, not a busy line.
constexpr int kRacesPerChip = 100;

// A directory of that name counts as no file, and so does a path whose attributes cannot be read.
bool FileExists(const Text& path) {
  const DWORD attributes = GetFileAttributesW(wnd::W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// --from names a local day; without it, every record.
std::string FromLocalDay(const Text& day) { return day.empty() ? std::string() : LocalDayStartUtc(ToUtf8(day)); }

// GetFullPathNameW returns the length without the terminator on success, but the size it needs,
// terminator included, when the buffer is too small. So n below MAX_PATH means a complete result;
// on 0 or a longer path the text comes back as it was given.
Text FullPath(const Text& path) {
  wchar_t full[MAX_PATH] = {};
  const DWORD n = GetFullPathNameW(wnd::W(path), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? wnd::FromW(full, n) : path;
}

// Messages go to standard error, which keeps them out of the listings and chip reports on standard
// output.
void ShowText(const Text& key) { WriteErrLine(TheApp().GetLanguageText(key)); }

void ShowMessageWith(const Text& key, const Text& parameter) {
  WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(key), parameter));
}

}  // namespace

// The class declares view_, devices_ and digest_ before station_, so they exist when the station
// is built from them and are destroyed after it. Moving station_ up in the class would break that.
CommandStation::CommandStation(const CommandLine& line)
    : line_(line),
      projectGiven_(!line.project.empty()),
      // A site's serial numbers are the gang's claims: one whose chip may be
      // programmed is spent, never programmed again.
      view_(line.firmwareUpdate == FirmwareUpdate::Yes, line.skipUsedSerials || line.command == Command::GangSite),
      station_(devices_, view_, view_) {
  station_.SetDigest(&digest_);
}

// The chip data is released while every member still exists, since members are destroyed only
// after this body. DestroyWindow works only on the thread that created the window, so the station
// must be destroyed on the thread that called Run. A start that failed early leaves window_ null.
CommandStation::~CommandStation() {
  station_.ReleaseChipData();
  if (window_ != nullptr) DestroyWindow(window_);
}

// The order of the tests decides how much is set up: a command that returns above the SetUp call
// neither loads a device library nor creates the window here.
int CommandStation::Run() {
  if (line_.command == Command::EngineerSetPassword || line_.command == Command::EngineerResetPassword ||
      line_.command == Command::EngineerRelease || line_.command == Command::EngineerSetMachine) {
    return RunEngineerCommand(line_);
  }
  // The records need neither the bench nor its libraries.
  if (line_.command == Command::RecordsExport) return ExportRecords();
  if (line_.command == Command::RecordsAudit) return ExportAuditTrail();
  if (line_.command == Command::RecordsReport) return WriteLotReport();
  if (line_.command == Command::RecordsSummary) return SummariseRecords();
  if (line_.command == Command::RecordsSchema) {
    // The parser let only a plain role name through.
    WriteOutLineUtf8(line_.stationRole.empty()
                         ? records::PostgresSchemaScript()
                         : records::PostgresLeastPrivilegeScript(ToUtf8(line_.stationRole)).value_or(""));
    return kExitOk;
  }
  // A refusal by the gate ends the command with the gate's own code, before the bench is asked
  // for. A gang's site is not tested here; SetUp admits it through AdmitGangSite.
  if (line_.command == Command::Program || line_.command == Command::Gang) {
    const int gate = CheckOperatorMode(line_);
    if (gate != kExitOk) return gate;
  }
  if (line_.command == Command::Gang) return RunGang();
  const int setUp = SetUp();
  if (setUp != kExitOk) return setUp;
  if (line_.command == Command::GangWriters) return ListWritersForGang();
  if (line_.command == Command::GangWatch) return WatchWritersForGang();
  if (line_.command == Command::Writers) {
    const int listed = ListWriters();
    // The listing stands; the package message has been shown above it.
    return station_.PackageMissing() ? kExitSetUp : listed;
  }
  // The chip lacks the project's package for this writer: the message has
  // been shown, and nothing is programmed.
  if (station_.PackageMissing()) return kExitSetUp;
  const int ended = line_.command == Command::GangSite ? RunSite() : Program();
  // An outcome the records refused is written before the station ends; a
  // batch that went well fails while one is still missing.
  const bool recorded = RecordKeptOutcomes();
  // The batch's own code wins: kExitChipFailed stays as it is with records missing, and only
  // kExitOk is turned into kExitSetUp.
  return ended == kExitOk && !recorded ? kExitSetUp : ended;
}

// With nothing pending the loop is not entered. Otherwise there are up to five tries with four
// pauses of 1000 ms between them, so the station gives up after about four seconds plus the
// writes. The argument is true on the fifth try only.
bool CommandStation::RecordKeptOutcomes() {
  // A records file held for a few seconds gets them, as the operator who
  // presses again would.
  for (int again = 1; !station_.OutcomesRecorded(); ++again) {
    if (station_.WritePendingOutcomes(again == kRecordsPresses)) return true;
    if (again == kRecordsPresses) return false;
    Sleep(kRecordsPauseMs);
  }
  return true;
}

// All checks come before the first setter on station_, so a refused start leaves the station
// without chip, language or records. Each refusal shows its message here; the caller only passes
// the code on.
int CommandStation::SetUpSettings() {
  CTesvarApp& app = TheApp();
  if (FindWindowW(wnd::W(Text(kConflictWindowClass)), nullptr) != nullptr) {
    ShowText(u"IDS_ZOLVAN77_CONFLICT_WARNING1");
    return kExitSetUp;
  }
  const bool site = line_.command == Command::GangSite;
  // A watcher only asks whether the gang holds the bench and leaves bench_ alone. A site acquires
  // under its own writer's name, and the remaining commands take the bench as the command-line
  // front end.
  const bool held = line_.command == Command::GangWatch ? BenchLock::HeldByGang(app.programFolder)
                    : site                              ? bench_.AcquireSite(app.programFolder, line_.writer)
                                                        : bench_.Acquire(BenchFrontEnd::CommandLine, app.programFolder);
  if (!held) {
    ShowText(u"IDS_BENCH_IN_USE");
    return kExitSetUp;
  }
  if (!app.SettingReader()->FileReadable(app.settingFile)) {
    ShowText(u"IDS_SETTING_MCU_FIRSTLY");
    return kExitSetUp;
  }
  // The status matters only when no configuration comes back: a name that is too long gets its own
  // message, and any other failure gets the general one.
  ToolConfigStatus status = ToolConfigStatus::Read;
  std::optional<ToolConfig> config = ReadToolConfig(*app.SettingReader(), app.settingFile, &status);
  if (!config) {
    ShowText(status == ToolConfigStatus::McuNameTooLong ? u"IDS_MCU_NAME_TOO_LONG" : u"IDS_SETTING_MCU_FIRSTLY");
    return kExitSetUp;
  }
  toolConfig_ = std::move(*config);
  // A missing key ends the start, and the message names both the key and the file it belongs in.
  if (const std::optional<Text> missing = MissingConfigKey(*app.SettingReader(), app.settingFile)) {
    ShowMessageWith(u"IDS_SETTING_KEY_MISSING", *missing + u" (" + app.settingFile + u")");
    return kExitSetUp;
  }
  station_.SetChip(toolConfig_.mcuName);
  station_.SetLanguage(app.CurrentLanguage());
  station_.SetBuzzerIndex(
      ChooseBuzzerIndex(toolConfig_.buzzers, app.buzzerName, toolConfig_.buzzerDefault, 0));
  station_.SetAccessString(
      app.SettingReader()->GetString(app.settingFile, u"Config", u"AccessString", u"", 17));
  ConfigureStationRecords(station_, *app.SettingReader(), app.settingFile, app.programFolder,
                          site ? line_.writer : Text());
  return kExitOk;
}

// A site is admitted before the libraries load, so a refused one reaches no device. A failing step
// returns at once, and the destructor takes care of the window and the chip data.
int CommandStation::SetUp() {
  CTesvarApp& app = TheApp();
  if (const int settings = SetUpSettings(); settings != kExitOk) return settings;
  if (line_.command == Command::GangSite) {
    if (const int admitted = AdmitGangSite(); admitted != kExitOk) return admitted;
  }

  switch (LoadDeviceLibraryFiles(app.systemFolder)) {
    case LibraryLoad::Loaded:
      break;
    case LibraryLoad::WriterLibraryRefused:
      ShowText(u"Load Brevant dll error");
      return kExitSetUp;
    case LibraryLoad::ChipDataLibraryRefused:
      ShowText(u"Load Ordalis dll error");
      return kExitSetUp;
  }

  // HWND_MESSAGE makes a window that is not shown and gets no broadcasts. `this` travels as the
  // create parameter, which BenchWindowProc stores. The result of RegisterClassW is not needed:
  // without a class the creation fails, and window_ is null.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &CommandStation::BenchWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kBenchWindowClass;
  RegisterClassW(&windowClass);
  window_ = CreateWindowExW(0, kBenchWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) return kExitSetUp;
  // Set before InitialiseLibraries, so that the window is known by the first call into the
  // libraries.
  devices_.SetMessageWindow(window_);

  // The packages of the writer models come from the project, for a listing too.
  const int project = LoadProject();
  if (project != kExitOk) return project;
  // Comes after LoadProject because the product can be compared only once it is in station_, and
  // before the initialisation so that a refused product goes no further.
  if (const int approved = CheckApprovedProduct(); approved != kExitOk) return approved;

  // The window's start: both libraries with mask 0, then with the writer
  // kinds as the initialisation thread does, then the first preparation.
  if (!station_.InitialiseLibraries(0, 0)) return kExitSetUp;
  station_.State().InitBegin();
  station_.OnInitBegin();
  if (!station_.InitialiseLibraries(devices::kWriterKindMask, devices::kChipDataInitValue)) return kExitSetUp;
  // The first preparation is called directly, with false. If the state asks for another, it is
  // posted as UWM_INIT_END with wParam 1, which OnBenchMessage turns into PrepareWriters(true);
  // PumpMessages delivers it before SetUp returns.
  if (!station_.State().InitEnd(false)) return kExitSetUp;
  const bool prepared = station_.PrepareWriters(false);
  if (station_.State().InitEndHandled(false).prepareAgain) PostMessageW(window_, msg::UWM_INIT_END, 1, 0);
  PumpMessages();
  // A failed preparation ends the start only when there is no chip data handle either. With one
  // the start goes on, and Run and ProgramOneChip check the package and the writer themselves.
  if (!prepared && devices::HandleState(station_.ChipData()) == 0) return kExitSetUp;
  return line_.writer.empty() ? kExitOk : ChooseWriter();
}

// LoadProject and SaveSteppedSerial both take the key from here, so the file is written back with
// the key that opened it.
Text CommandStation::ProjectKey() const {
  const CTesvarApp& app = TheApp();
  return app.SettingReader()->GetString(app.settingFile, u"Config", u"ProjectKey", u"", 17);
}

// A running gang writes the project's next serial number beside the file and
// moves it over the file: a site starting at that moment may find it gone or
// held for an instant. True once it can be read again.
bool CommandStation::WaitForReplacedProject() {
  // Up to 20 tries of 100 ms each, about two seconds in all. The pause comes first because the
  // caller has just failed to find or read the file. Opening it, and not only looking for its
  // name, also detects a file another process still holds.
  for (int tries = 0; tries < kProjectReplaceTries; ++tries) {
    Sleep(kProjectReplacePauseMs);
    const HANDLE file = CreateFileW(wnd::W(projectPath_), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    CloseHandle(file);
    return true;
  }
  return false;
}

// released_ may be empty, as it is without a release on this machine; the message then gets an
// empty path.
int CommandStation::RefuseProject(core::ProjectRefusal refusal) {
  WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(core::ProjectRefusalKey(refusal)),
                                   released_ ? released_->path : Text()));
  return kExitSetUp;
}

// operatorMode_ and released_ are kept as members because LoadProject compares the loaded project
// with them again. `choice` is filled on a refusal too, so its path counts only after kExitOk.
int CommandStation::ChooseProjectFile(core::ProjectChoice& choice, bool rememberedAsNamed) {
  const CTesvarApp& app = TheApp();
  operatorMode_ = StationOperatorConfig(*app.SettingReader(), app.settingFile).operatorMode;
  released_ = RegistryMachineScope().Values().released;
  core::ProjectAsk ask;
  ask.operatorMode = operatorMode_;
  ask.asked = line_.project.empty() ? Text() : FullPath(line_.project);
  ask.remembered = app.currentFile;
  ask.rememberedExists = !app.currentFile.empty() && (rememberedAsNamed || FileExists(app.currentFile));
  ask.defaultProject = app.defaultProject;
  choice = core::ChooseProject(ask, released_);
  return choice.refusal == core::ProjectRefusal::None ? kExitOk : RefuseProject(choice.refusal);
}

// Picks the path, reads the file, hands the values to station_, then checks that they fit their
// fields and match the release. projectPath_ and document_ stay behind for SaveSteppedSerial,
// which changes that document and writes it to that path.
int CommandStation::LoadProject() {
  CTesvarApp& app = TheApp();
  core::ProjectChoice choice;
  if (const int chosen = ChooseProjectFile(choice); chosen != kExitOk) return chosen;
  projectPath_ = choice.path;
  const bool useDefault = choice.isDefault;
  // Only a project named on the command line or fixed by operator mode is worth waiting for. The
  // default project, and the remembered one outside operator mode, fail on the first attempt.
  const bool waitForIt = !useDefault && (!line_.project.empty() || operatorMode_);
  if (waitForIt && !FileExists(projectPath_) && !WaitForReplacedProject()) {
    if (operatorMode_) return RefuseProject(core::ProjectRefusal::ReleasedMissing);
    WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(u"IDS_LOAD_WQF_FAILED"), Text()) + u" (" +
                 projectPath_ + u")");
    return kExitSetUp;
  }
  bool loaded;
  {
    // The folder applies to this block alone, while cipherHold_ is a member and lasts until the
    // station ends.
    const ScopedDllDirectory system(app.systemFolder);
    cipherHold_ = std::make_unique<CipherLibraryHold>();
    loaded = LoadIniLines(document_, projectPath_, ProjectKey());
    // The file may be replaced between the look at its name and the read, so a failed read gets
    // one more attempt after the wait.
    if (!loaded && waitForIt && WaitForReplacedProject()) {
      loaded = LoadIniLines(document_, projectPath_, ProjectKey());
    }
  }
  std::optional<core::ProjectValues> values;
  if (loaded) {
    values = core::ReadProjectValues(document_, toolConfig_.veskPackageDefault, toolConfig_.vesk2PackageDefault);
  }
  if (!values && operatorMode_) return RefuseProject(core::ProjectRefusal::ReleasedMissing);
  if (!values) {
    WriteErrLine(TheApp().GetLanguageText(useDefault ? u"IDS_LOAD_DEFAULT_WQF_FAILED" : u"IDS_LOAD_WQF_FAILED") +
                 u" (" + projectPath_ + u")");
    return kExitSetUp;
  }
  // The default project gives every start a fresh manufacturer code, as in
  // the window; it is never written back.
  if (useDefault) values->code = FreshManufacturerCode(values->codeFormat, GetCurrentProcessId());
  writeBackProject_ = !useDefault;
  view_.SetAutoIncrement(values->autoIncrement);
  // The values are moved out here; later code must read them through station_.Project().
  station_.Project() = std::move(*values);
  station_.SetProjectFile(projectPath_);
  // The window would keep a text that does not fit its field and program
  // something else; here nothing is programmed or written back.
  if (const std::optional<IdField> misfit = station_.ShowProjectFields()) {
    const core::ProjectValues& project = station_.Project();
    const bool code = *misfit == IdField::Code;
    WriteErrLine(FormatWithOneString(
                     app.GetLanguageText(code ? u"IDS_PROJECT_CODE_DOES_NOT_FIT" : u"IDS_PROJECT_SERIAL_DOES_NOT_FIT"),
                     code ? project.code : project.serial) +
                 u" (" + projectPath_ + u")");
    return kExitSetUp;
  }
  // The released product, not only its file: a project changed since its
  // release programs nothing.
  const core::ProjectRefusal changed =
      core::CheckLoadedProject(operatorMode_, released_, station_.CurrentFingerprint());
  if (changed != core::ProjectRefusal::None) return RefuseProject(changed);
  station_.AuditBaseline();
  // The other commands stop here, sites among them, so changed settings and an opened project are
  // audited by the command that starts a batch and not by each site as well.
  if (line_.command != Command::Program && line_.command != Command::Gang) return kExitOk;
  core::AuditSettingsSeen(app.Profile(), *app.SettingReader(), app.settingFile, &digest_,
                          [this](const char* what, const Text& oldValue, const Text& newValue) {
                            station_.Audit(what, oldValue, newValue);
                          });
  // Another project than the window's is a change of what is programmed.
  if (projectGiven_) {
    station_.SetEngineerSignedIn(line_.engineer);
    station_.Audit("project_opened", Text(), projectPath_);
  }
  return kExitOk;
}

// Three spellings are accepted, with letter case ignored: the device's name, the text the view
// lists at the same index, and the identity in hexadecimal. The first match in the list is taken,
// so of two writers with the same name the later one must be given by another spelling.
int CommandStation::ChooseWriter() {
  const std::vector<devices::WriterRecord>& writers = station_.Writers();
  for (size_t i = 0; i < writers.size(); ++i) {
    const core::WriterIdentity identity = core::IdentityOf(writers[i]);
    const Text name = devices_.FromDeviceText(core::WriterName(writers[i]));
    const bool match = EqualsNoCase(name, line_.writer) ||
                       (i < view_.WriterItems().size() && EqualsNoCase(view_.WriterItems()[i], line_.writer)) ||
                       EqualsNoCase(FromLatin1(core::IdentityHex(identity)), line_.writer);
    if (!match) continue;
    // The identity is saved first, since PrepareWriters is not told which writer is meant. The
    // preparation may refill the list that `writers` refers to, so the loop must be left without
    // touching it again.
    station_.SaveWriterIdentity(identity);
    // A failed package check is seen by the caller.
    (void)station_.PrepareWriters(true);
    return kExitOk;
  }
  WriteErrLine(u"TesvarCmd: no attached writer is named or identified \"" + line_.writer + u"\"");
  return kExitUsage;
}

int CommandStation::ListWriters() {
  // A preparation for another writer refills the list: walk a copy.
  const std::vector<devices::WriterRecord> writers = station_.Writers();
  for (const devices::WriterRecord& w : writers) {
    WriterReport report;
    if (line_.firmware) {
      station_.SaveWriterIdentity(core::IdentityOf(w));
      (void)station_.PrepareWriters(true);
      // The preparation may end on another writer, for example when this one has been unplugged. A
      // default state is then reported instead of another writer's firmware.
      const bool prepared = core::IdentityOf(station_.CurrentWriter()) == core::IdentityOf(w);
      report.firmware = core::FirmwareStateWord(prepared ? station_.CheckFirmwareQuietly() : core::FirmwareState{});
    }
    report.name = devices_.FromDeviceText(core::WriterName(w));
    report.kind = devices::WriterKind(w);
    report.port = devices_.FromDeviceText(core::WriterPort(w));
    report.identity = core::IdentityHex(core::IdentityOf(w));
    if (line_.json) {
      WriteOutLineUtf8(WriterJson(report));
    } else {
      WriteOutLine(WriterLine(report));
    }
  }
  return kExitOk;
}

// A failed chip ends the batch after its report. With a count of 3 and a failure on chip 2, two
// reports are written, the file keeps the serial number saved after chip 1, chip 3 is not pressed,
// and the result is kExitChipFailed.
int CommandStation::Program() {
  const Text fingerprint = station_.CurrentFingerprint();
  if (!fingerprint.empty()) ShowMessageWith(u"IDS_PROJECT_FINGERPRINT", fingerprint);
  for (uint32_t chip = 1; chip <= line_.count; ++chip) {
    if (stopRequested) return kExitInterrupted;
    ChipReport report;
    const int ended = ProgramOneChip(chip, report);
    if (ended >= 0) return ended;
    if (line_.json) {
      WriteOutLineUtf8(ChipJson(report));
    } else {
      WriteOutLine(ChipLine(report));
    }
    if (!report.ok) {
      if (!report.message.empty()) WriteErrLine(report.message);
      return kExitChipFailed;
    }
    // Saving after each good chip, and not once at the end, means that a later failure or stop
    // leaves the file in step with the chips already programmed.
    if (view_.TakeProjectChanged() && writeBackProject_) {
      const int saved = SaveSteppedSerial();
      if (saved != kExitOk) return saved;
    }
  }
  // A stop during the last chip still gives kExitInterrupted, although every chip went well.
  return stopRequested ? kExitInterrupted : kExitOk;
}

// Checks the writer, presses, and either explains a refusal through the exit code or runs the
// actions and fills the report. When an exit code is returned the report is incomplete, and
// Program does not print it.
int CommandStation::ProgramOneChip(uint32_t chip, ChipReport& report) {
  // A writer change may have been held or posted since the last chip.
  PumpMessages();
  // A site drives its own writer only: without it the station would have
  // taken the first one listed, another site's.
  if (line_.command == Command::GangSite && !OwnWriterConnected()) return kExitNoWriter;
  // The caller reads this press's message, never an earlier chip's.
  view_.ForgetLastMessage();
  if (!station_.WriterConnected()) {
    ShowText(u"IDS_NO_CONNECT_TO_WRITER");
    return kExitNoWriter;
  }
  const auto started = std::chrono::steady_clock::now();
  report.chip = chip;
  // The loop below adds at most 100 presses to this one. It goes on only while used serial numbers
  // may be skipped, the refusal was a lost race and no new preparation is asked for.
  core::RunStart start = station_.PressProgram();
  // Another station took the serial number a moment ago: the next press
  // moves past it, as the operator would press again.
  for (int again = 0; again < kRacesPerChip && !start.start && !start.prepareAgain && station_.SerialTakenMeanwhile() &&
                      line_.skipUsedSerials;
       ++again) {
    start = station_.PressProgram();
  }
  // The guard may have moved the serial number on.
  report.code = view_.FieldText(IdField::Code);
  report.serial = view_.FieldText(IdField::Serial);
  if (start.prepareAgain) PostMessageW(window_, msg::UWM_INIT_END, 1, 0);
  // The specific refusals are tested first, which leaves kExitSetUp for the rest. Messages are
  // pumped before the writer is looked at again, because a change of writer takes effect only once
  // its message has been handled.
  if (!start.start) {
    if (view_.FirmwareQuestionRefused()) return kExitFirmwareUpdate;
    if (view_.UsedSerialRefused() || station_.SerialTakenMeanwhile()) return kExitSerialUsed;
    PumpMessages();
    if (!station_.WriterConnected()) {
      ShowText(u"IDS_NO_CONNECT_TO_WRITER");
      return kExitNoWriter;
    }
    return kExitSetUp;
  }
  // Sent only after an accepted press, so the gang learns the serial number in use after any
  // skipping. The event hides the time point `started` inside this block; the duration below still
  // uses the time point.
  if (line_.command == Command::GangSite) {
    gang::SiteEvent started;
    started.kind = gang::SiteEventKind::Started;
    started.serial = report.serial;
    SendSiteEvent(gang::SiteEventLine(started));
  }
  // The state must be in the action before the worker starts, so that WriterChanged can hold a
  // change back during the run. ActionEnd tells whether one was held; it is posted after
  // OnActionEnd, so the preparation follows the handling of the result.
  station_.State().ActionBegin();
  station_.OnActionBegin();
  const int32_t result = RunActionsWhilePumping(start.download);
  const bool changeHeld = station_.State().ActionEnd();
  // Cleared before OnActionEnd, so that the report's message is not a text left over from the run.
  view_.ClearWriterText();
  report.ok = station_.OnActionEnd(result);
  report.recorded = station_.OutcomesRecorded();
  if (changeHeld) PostMessageW(window_, msg::UWM_INIT_END, 1, 0);
  // The cast keeps the 32 bits: -1, from a thread that could not start, becomes 4294967295.
  report.error = static_cast<uint32_t>(result);
  report.message = view_.WriterText();
  // The clock started before the first press, so presses lost to other stations count in the
  // duration.
  report.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return -1;
}

// Works on a copy of the loaded values and takes only code and serial number from the fields. A
// failure ends the batch in Program, since going on would leave the file further behind the chips.
int CommandStation::SaveSteppedSerial() {
  core::ProjectValues values = station_.Project();
  values.code = view_.FieldText(IdField::Code);
  values.serial = view_.FieldText(IdField::Serial);
  core::WriteProjectValues(document_, values);
  bool saved;
  {
    const ScopedDllDirectory system(TheApp().systemFolder);
    saved = SaveIniLinesReplacing(document_, projectPath_, ProjectKey());
  }
  if (saved) return kExitOk;
  WriteErrLine(TheApp().GetLanguageText(u"IDS_SAVE_WQF_FAILED") + u" (" + projectPath_ + u")");
  return kExitSetUp;
}

// The worker writes `result` through a reference into this call's frame, so the function must not
// return before the run has ended.
int32_t CommandStation::RunActionsWhilePumping(bool download) {
  int32_t result = -1;  // a run whose thread cannot start is a failure, as in the window
  core::ProductionStation* station = &station_;
  if (!actionWorker_.Run([station, download, &result] { result = station->ExecuteRun(kProductionActions, download); })) {
    return result;
  }
  // The wait gives WAIT_OBJECT_0 when the worker is idle and the next value when a message is
  // queued, which is then delivered. A plain wait on the event could hang: a message sent to the
  // bench window from another thread blocks its sender until this thread handles it.
  const HANDLE idle = actionWorker_.IdleEvent();
  while (MsgWaitForMultipleObjects(1, &idle, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) PumpMessages();
  return result;
}

// Delivers what is queued and returns without waiting. A handler may run PrepareWriters, so the
// current writer and the writer list may differ after this call.
void CommandStation::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The installation's records for a records command; without records the
// station has none to give.
records::StoreStatus CommandStation::OpenRecords(std::unique_ptr<records::RecordStore>& store) {
  const CTesvarApp& app = TheApp();
  // With records off, `store` is left as it came, and the translated text becomes the reason the
  // caller prints.
  if (!StationProductionConfig(*app.SettingReader(), app.settingFile).records.enabled) {
    return records::StoreStatus::Failure(records::StoreCode::Unavailable,
                                         ToUtf8(app.GetLanguageText(u"IDS_RECORDS_OFF")));
  }
  return OpenConfiguredRecords(*app.SettingReader(), app.settingFile, store);
}

int CommandStation::ExportRecords() {
  const CTesvarApp& app = TheApp();
  std::unique_ptr<records::RecordStore> store;
  records::StoreStatus status = OpenRecords(store);
  // Made absolute so that the closing message shows where the file went, whatever the current
  // folder.
  const Text path = FullPath(line_.exportFile);
  // One status runs through both steps: the export is tried only on an opened store, and a single
  // message reports either failure with its reason.
  if (status.Ok()) status = records::ExportCsvFile(*store, FromLocalDay(line_.fromDay), ToUtf8(path));
  if (!status.Ok()) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_EXPORT_RECORDS_FAILED"), FromUtf8(status.reason)));
    return kExitSetUp;
  }
  WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_EXPORT_RECORDS_DONE"), path));
  return kExitOk;
}

int CommandStation::WriteLotReport() {
  const CTesvarApp& app = TheApp();
  std::unique_ptr<records::RecordStore> store;
  records::StoreStatus status = OpenRecords(store);
  const Text path = FullPath(line_.exportFile);
  const std::string from = ToUtf8(line_.fromDay);
  // Without an end day the report covers the start day alone.
  const std::string to = line_.toDay.empty() ? from : ToUtf8(line_.toDay);
  const auto [fromUtc, toUtc] = records::LocalDaysUtc(from, to, LocalDayStartUtc);
  // An unset code differs from code 0, so the filter starts with none. Text is read in base 16:
  // "1F" becomes 31, and 16 digits just fill the 64 bits, so nothing overflows.
  dashboard::LotFilter filter{fromUtc, toUtc, ToUtf8(line_.reportProject), std::nullopt};
  // The parser let through only up to 16 hexadecimal digits.
  if (!line_.reportCode.empty()) filter.code = std::strtoull(ToUtf8(line_.reportCode).c_str(), nullptr, 16);
  if (status.Ok()) status = dashboard::WriteLotReport(*store, filter, ProfileReportLanguage(), from, to, ToUtf8(path));
  if (!status.Ok()) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_EXPORT_RECORDS_FAILED"), FromUtf8(status.reason)));
    return kExitSetUp;
  }
  WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_EXPORT_RECORDS_DONE"), path));
  return kExitOk;
}

// Follows the same path as ExportRecords, but hands the store to the audit trail's writer.
int CommandStation::ExportAuditTrail() {
  const CTesvarApp& app = TheApp();
  std::unique_ptr<records::RecordStore> store;
  records::StoreStatus status = OpenRecords(store);
  const Text path = FullPath(line_.exportFile);
  if (status.Ok()) status = records::ExportAuditCsvFile(*store, FromLocalDay(line_.fromDay), ToUtf8(path));
  if (!status.Ok()) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_EXPORT_RECORDS_FAILED"), FromUtf8(status.reason)));
    return kExitSetUp;
  }
  WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_EXPORT_RECORDS_DONE"), path));
  return kExitOk;
}

int CommandStation::SummariseRecords() {
  const CTesvarApp& app = TheApp();
  std::unique_ptr<records::RecordStore> store;
  records::StoreStatus status = OpenRecords(store);
  std::vector<records::DaySummary> days;
  if (status.Ok()) status = records::SummariseDays(*store, "", LocalDayStartUtc, days);
  if (!status.Ok()) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_RECORDS_UNAVAILABLE"), FromUtf8(status.reason)));
    return kExitSetUp;
  }
  // The heading is written only after the summary succeeded, so a failure leaves standard output
  // empty; without any days the heading stands alone.
  WriteOutLine(u"local day    ok  failed  unknown  first serial  last serial");
  for (const records::DaySummary& day : days) {
    WriteOutLine(SummaryLine(day));
  }
  return kExitOk;
}

// WM_NCCREATE brings the pointer given to CreateWindowExW; a message arriving earlier finds null
// and gets the default handling. The range test needs every bench message to be numbered from
// UWM_INIT_BEGIN to UWM_WRITER_CHANGED, or it will not reach OnBenchMessage.
LRESULT CALLBACK CommandStation::BenchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<CommandStation*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr && message >= msg::UWM_INIT_BEGIN && message <= msg::UWM_WRITER_CHANGED) {
    return self->OnBenchMessage(message, wParam, lParam);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CommandStation::OnBenchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case msg::UWM_WRITER_MESSAGE: {
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      station_.OnWriterMessage(text != nullptr ? wnd::FromW(text) : Text());
      return 0;
    }
    case msg::UWM_WRITER_CHANGED:
      // The state decides what a change of writer may do now. Even PrepareNow only posts the
      // preparation, so this handler returns before the writers are prepared again. The result is
      // 0 for a refused change and 1 otherwise.
      switch (station_.State().WriterChanged()) {
        case core::WriterChange::Refused:
          return 0;
        case core::WriterChange::Held:
          return 1;
        case core::WriterChange::PrepareNow:
          PostMessageW(window_, msg::UWM_INIT_END, 1, 0);
          return 1;
      }
      return 1;
    case msg::UWM_INIT_END:
      // A wParam of 0 does nothing. Otherwise the state is asked first, and it may still turn the
      // preparation down.
      if (wParam != 0 && station_.State().InitEnd(true)) station_.PrepareWriters(true);
      return 0;
    default:
      return 0;
  }
}

}  // namespace tesvar::cmd
