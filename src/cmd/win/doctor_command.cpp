#include "cmd/win/doctor_command.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/language_text.h"
#include "config/settings_check.h"
#include "app/tesvar_app.h"
#include "app/win/bench_lock.h"
#include "app/win/registry_profile_store.h"
#include "cmd/chip_report.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/console_progress.h"
#include "common/utf8_text.h"
#include "common/win/captured_run.h"
#include "core/record_config.h"
#include "core/win/record_setup.h"
#include "core/win/station_identity.h"
#include "core/writer_selection.h"
#include "devices/library_image.h"
#include "devices/win/device_libraries.h"
#include "devices/win/win32_device_port.h"
#include "records/connection_string.h"
#include "records/sqlite_inspection.h"
#include "records/win/odbc_record_store.h"
#include "config/tool_config.h"
#include "common/win/whole_file.h"
#include "common/win/scoped.h"
#include "common/win/win_text.h"
#include "core/win/guarded_config.h"

namespace tesvar::cmd {

namespace {

// Below this the records may fill the disk within weeks at a busy line.
constexpr uint64_t kLowDiskSpaceBytes = 100ull * 1024 * 1024;

// A firmware check may update a writer, which takes a while; a hung library
// must not hold the report for good.
constexpr DWORD kFirmwareCheckLimitMs = 45000;

// Setting.ini and the libraries are far smaller; a larger file is not one of them.
constexpr uint64_t kMaxInspectedBytes = 256ull << 20;

std::optional<std::string> ReadFileBytes(const Text& path) { return ReadWholeFile(path, kMaxInspectedBytes); }

// The text before the last slash of either kind, so "D:\data\r.db" gives "D:\data". A bare file
// name gives ".", the current directory. Applied to a folder, it gives the parent, which the disk
// space check uses.
Text Folder(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Text::npos ? Text(u".") : path.substr(0, slash);
}

Text Megabytes(uint64_t bytes) {
  // Adding half a megabyte before the division rounds to the nearest: 1,572,864 bytes (1.5 MB)
  // shows as 2 MB, and anything under 512 KB shows as 0 MB.
  return DecimalText(uint64_t{(bytes + 512 * 1024) / (1024 * 1024)}) + u" MB";
}

Text LineNumbers(const std::vector<size_t>& lines) {
  Text text;
  // A badly broken file could name thousands of lines, so the list stops after twelve; with
  // thirteen or more, ", ..." shows that it was cut.
  for (size_t i = 0; i < lines.size() && i < 12; ++i) text += (i ? u", " : u"") + DecimalText(uint64_t{lines[i]});
  if (lines.size() > 12) text += u", ...";
  return text;
}

Text EncodingName(SettingsEncoding encoding) {
  switch (encoding) {
    case SettingsEncoding::Utf16LittleEndian: return u"UTF-16 LE (BOM)";
    case SettingsEncoding::Utf16BigEndian: return u"UTF-16 BE (BOM)";
    case SettingsEncoding::Utf8WithMark: return u"UTF-8 (BOM)";
    case SettingsEncoding::Utf8WithoutMark: return u"UTF-8 (no BOM)";
    case SettingsEncoding::Ascii: return u"ASCII";
    case SettingsEncoding::EightBit: return u"ANSI";
  }
  // Reached only by a value that has no case above.
  return u"?";
}

// The checks' report: one line each, in the profile's language.
class Report {
public:
  explicit Report(bool json) : json_(json) {}

  void Pass(const char* id, TextView key, const Text& parameter = {}) { Add(id, true, key, parameter, {}, {}); }
  // A failure has to name a remedy key, while a pass has no place for one; the texts themselves
  // are looked up in Add.
  void Fail(const char* id, TextView key, const Text& parameter, TextView fixKey, const Text& fixParameter = {}) {
    Add(id, false, key, parameter, fixKey, fixParameter);
  }

  int Finish() const {
    if (!json_) {
      // The closing sentence is for people only. JSON output stays one object per check line, and
      // its reader takes the verdict from the exit code or from the "passed" members.
      WriteOutLine(failures_ == 0 ? Text(Say(u"IDS_DOCTOR_ALL_PASSED", {}))
                                  : Say(u"IDS_DOCTOR_SOME_FAILED", DecimalText(uint64_t{failures_})));
    }
    return failures_ == 0 ? kExitOk : kExitSetUp;
  }

  // The check speaks even when the installed Setting.ini lacks its texts:
  // the shipped copy beside it has them.
  static Text Say(TextView key, const Text& parameter) {
    const CTesvarApp& app = TheApp();
    Text text = app.GetLanguageText(key);
    // A text that comes back equal to its key counts as not found. The second lookup goes to the
    // shipped file directly, in the same language, so a damaged Setting.ini can still be reported
    // in words.
    if (text == key) {
      text = LookUpLanguageText(*app.SettingReader(), app.programFolder + u"\\Setting.shipped.ini",
                                app.CurrentLanguage(), key);
    }
    return FormatWithOneString(text, parameter);
  }

private:
  void Add(const char* id, bool passed, TextView key, const Text& parameter, TextView fixKey,
           const Text& fixParameter) {
    // Both output forms share these finished texts. In plain text the message then becomes the
    // parameter of a second text, the passed or failed frame, so two lookups make up one printed
    // line.
    const Text message = Say(key, parameter);
    const Text fix = fixKey.empty() ? Text() : Say(fixKey, fixParameter);
    if (!passed) ++failures_;
    if (json_) {
      std::string line = std::string("{\"check\":") + JsonString(FromLatin1(id)) +
                         ",\"passed\":" + (passed ? "true" : "false") + ",\"message\":" + JsonString(message);
      // Only failed checks carry "fix", so a JSON reader must treat that member as optional.
      if (!passed) line += ",\"fix\":" + JsonString(fix);
      WriteOutLineUtf8(line + "}");
      return;
    }
    WriteOutLine(Say(passed ? u"IDS_DOCTOR_OK" : u"IDS_DOCTOR_FAILED", message));
    if (!passed) WriteOutLine(Say(u"IDS_DOCTOR_FIX", fix));
  }

  bool json_;
  // Counts failed lines, not distinct check ids: a Setting.ini with both duplicate and stray lines
  // adds two.
  size_t failures_ = 0;
};

// Setting.ini: there, readable, stored so every language reads, every line
// understood, every text key in the three languages, the chip and its lists.
// True when the libraries' checks can read the access string from it.
bool CheckSettings(Report& report) {
  const CTesvarApp& app = TheApp();
  const std::optional<std::string> bytes = ReadFileBytes(app.settingFile);
  if (!bytes) {
    report.Fail("setting_file", u"IDS_DOCTOR_SETTING_UNREADABLE", app.settingFile, u"IDS_DOCTOR_FIX_SETTING_UNREADABLE");
    // The only way to false. The later findings are reported but still return true, because the
    // file could be read and the library checks can go on.
    return false;
  }
  report.Pass("setting_file", u"IDS_DOCTOR_SETTING_READABLE", app.settingFile);
  const std::optional<std::string> shipped = ReadFileBytes(app.programFolder + u"\\Setting.shipped.ini");
  // A shipped copy that can't be read is not reported as a failure; the comparison then gets an
  // empty text in its place.
  const SettingsFindings findings = CheckSettingsBytes(*bytes, shipped.value_or(std::string()));
  // One encoding line is printed at most, and the encoding is judged first: a file with an
  // unsuitable encoding that is also cut reports only the encoding.
  if (!EncodingReadsEveryLanguage(findings.encoding)) {
    report.Fail("setting_encoding", u"IDS_DOCTOR_SETTING_BAD_ENCODING", EncodingName(findings.encoding),
                u"IDS_DOCTOR_FIX_SETTING_ENCODING");
  } else if (findings.cutInsideCharacter) {
    report.Fail("setting_encoding", u"IDS_DOCTOR_SETTING_CUT", {}, u"IDS_DOCTOR_FIX_SETTING_CUT");
  } else {
    report.Pass("setting_encoding", u"IDS_DOCTOR_SETTING_ENCODING", EncodingName(findings.encoding));
  }
  // Duplicates and stray lines are judged separately, so "setting_lines" can fail twice in one
  // report. It passes once, and only when both lists are empty.
  if (!findings.duplicateLines.empty()) {
    report.Fail("setting_lines", u"IDS_DOCTOR_SETTING_DUPLICATES", LineNumbers(findings.duplicateLines),
                u"IDS_DOCTOR_FIX_SETTING_LINES");
  }
  if (!findings.strayLines.empty()) {
    report.Fail("setting_lines", u"IDS_DOCTOR_SETTING_STRAY_LINES", LineNumbers(findings.strayLines),
                u"IDS_DOCTOR_FIX_SETTING_LINES");
  }
  if (findings.duplicateLines.empty() && findings.strayLines.empty()) {
    report.Pass("setting_lines", u"IDS_DOCTOR_SETTING_LINES");
  }
  if (findings.missingTextKeys.empty()) {
    report.Pass("text_keys", u"IDS_DOCTOR_TEXT_KEYS");
  } else {
    Text missing;
    // Names the first eight keys. Ten missing keys give eight names followed by "; ...", while
    // exactly eight give no dots.
    for (size_t i = 0; i < findings.missingTextKeys.size() && i < 8; ++i) {
      missing += (i ? u"; " : u"") + findings.missingTextKeys[i];
    }
    if (findings.missingTextKeys.size() > 8) missing += u"; ...";
    report.Fail("text_keys", u"IDS_DOCTOR_TEXT_KEYS_MISSING", missing, u"IDS_DOCTOR_FIX_TEXT_KEYS");
  }
  ToolConfigStatus status = ToolConfigStatus::Read;
  const std::optional<ToolConfig> config = ReadToolConfig(*app.SettingReader(), app.settingFile, &status);
  // The order of these tests matters, as config may be read only once it is known to be there. The
  // station needs the chip, at least two format labels and at least one package.
  if (!config || config->formatLabels.size() < 2 || config->packages.empty()) {
    // Names just the first gap in the same order: with one format label and no packages, only
    // "[Format] 0, 1" is reported, and the packages show up on the next run.
    const Text lacking = !config ? Text(u"[Config] MCU") : config->formatLabels.size() < 2 ? Text(u"[Format] 0, 1")
                                                                                         : Text(u"[Packages] 0");
    report.Fail("configuration", u"IDS_DOCTOR_CONFIG_INCOMPLETE", lacking, u"IDS_DOCTOR_FIX_CONFIG");
  } else {
    report.Pass("configuration", u"IDS_DOCTOR_CONFIG", config->mcuName);
  }
  return true;
}

// Each library from its file alone: loading a library of the wrong
// architecture fails without saying why.
bool CheckLibraryFile(Report& report, const Text& name, const std::vector<std::string>& exports) {
  const std::optional<std::string> bytes = ReadFileBytes(TheApp().systemFolder + u"\\" + name);
  // All the libraries report under this one id, so a JSON reader has to tell them apart by the
  // message.
  const char* id = "library";
  if (!bytes) {
    report.Fail(id, u"IDS_DOCTOR_LIBRARY_MISSING", u"ZSystem\\" + name, u"IDS_DOCTOR_FIX_LIBRARY_MISSING");
    return false;
  }
  const devices::LibraryImage image = devices::ReadLibraryImage(*bytes);
  // The pointer size gives the architecture of this process, which a library must share to be
  // loaded into it: 8 bytes means X64, 4 means X86.
  constexpr devices::LibraryMachine kOwn = sizeof(void*) == 8 ? devices::LibraryMachine::X64 : devices::LibraryMachine::X86;
  // Files that are no library, or are for some other machine, have to leave here. The mismatch
  // test below then takes whatever isn't X86 for 64-bit when it picks its message.
  if (image.machine == devices::LibraryMachine::NotALibrary || image.machine == devices::LibraryMachine::Other) {
    report.Fail(id, u"IDS_DOCTOR_LIBRARY_NOT_A_LIBRARY", name, u"IDS_DOCTOR_FIX_LIBRARY_MISSING");
    return false;
  }
  if (image.machine != kOwn) {
    report.Fail(id, image.machine == devices::LibraryMachine::X86 ? u"IDS_DOCTOR_LIBRARY_32_BIT" : u"IDS_DOCTOR_LIBRARY_64_BIT",
                name, u"IDS_DOCTOR_FIX_LIBRARY_ARCHITECTURE");
    return false;
  }
  Text missing;
  // Gathers the absent exports before reporting, so one failure names them all, as "name (first,
  // second)". Names are compared exactly, including upper and lower case.
  for (const std::string& wanted : exports) {
    bool found = false;
    for (const std::string& have : image.exports) found = found || have == wanted;
    if (!found) missing += (missing.empty() ? u"" : u", ") + FromLatin1(wanted);
  }
  if (!missing.empty()) {
    report.Fail(id, u"IDS_DOCTOR_LIBRARY_EXPORTS", name + u" (" + missing + u")", u"IDS_DOCTOR_FIX_LIBRARY_EXPORTS");
    return false;
  }
  report.Pass(id, u"IDS_DOCTOR_LIBRARY", name);
  return true;
}

// Each writer's firmware checked as a press checks it, by `writers
// --firmware` in a process of its own: the same preparation as the station's,
// and a library that hangs costs the check, not this report. A bench that a
// station or a gang drives is left alone.
void CheckWritersFirmware(Report& report) {
  const CTesvarApp& app = TheApp();
  {
    // The lock is held only within this block, to learn whether the bench is free. It has to be
    // gone before the child process starts, or this process would itself keep the bench occupied.
    // A bench in use counts as a pass, since it says nothing bad about the installation.
    BenchLock probe;
    if (!probe.Acquire(BenchFrontEnd::CommandLine, app.programFolder)) {
      report.Pass("firmware", u"IDS_DOCTOR_FIRMWARE_BENCH_IN_USE");
      return;
    }
  }
  const CapturedRun run = RunCaptured(app.programFolder + u"\\TesvarCmd.exe", u"writers --json --firmware", kFirmwareCheckLimitMs);
  std::vector<WriterReport> writers;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    // A last line without a line feed runs to the end of the output; start then lands past the end
    // and the loop stops.
    if (end == std::string::npos) end = run.out.size();
    std::string_view line(run.out.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines that don't parse as a writer are skipped, so other output of the child doesn't spoil
    // the result.
    if (std::optional<WriterReport> writer = ParseWriterJson(line)) writers.push_back(std::move(*writer));
    start = end + 1;
  }
  // No writers counts as a failure here, because this check runs only after a writer was found in
  // this process; an empty list means the child did not see what was seen before.
  if (!run.finished || run.exitCode != kExitOk || writers.empty()) {
    report.Fail("firmware", u"IDS_DOCTOR_FIRMWARE_NOT_CHECKED", DecimalText(uint64_t{run.exitCode}),
                u"IDS_DOCTOR_FIX_FIRMWARE_NOT_CHECKED");
    return;
  }
  for (const WriterReport& writer : writers) {
    // Shows the last eight characters of the identity, which helps to tell writers of the same
    // name apart: of twelve characters the first four are dropped, while an identity of eight or
    // fewer is shown whole.
    const Text named = writer.name + u" (" + FromLatin1(writer.identity.substr(writer.identity.size() >= 8
                                                                                     ? writer.identity.size() - 8
                                                                                     : 0)) +
                       u"): " + FromLatin1(writer.firmware);
    if (writer.firmware == "ok") {
      report.Pass("firmware", u"IDS_DOCTOR_FIRMWARE_OK", named);
    } else if (writer.firmware == "ask") {
      report.Fail("firmware", u"IDS_DOCTOR_FIRMWARE_ASKS", named, u"IDS_DOCTOR_FIX_FIRMWARE_ASKS");
    } else {
      // Takes every value other than "ok" and "ask", so an unknown or empty state is reported as a
      // failure and not passed over.
      report.Fail("firmware", u"IDS_DOCTOR_FIRMWARE_FAILED", named, u"IDS_DOCTOR_FIX_FIRMWARE_FAILED");
    }
  }
}

// Loads and initialises both device libraries as the station's start does,
// then lists the writers. Nothing is downloaded or programmed. True when a
// writer is attached.
bool CheckLibrariesAndWriters(Report& report) {
  const CTesvarApp& app = TheApp();
  if (LoadDeviceLibraryFiles(app.systemFolder) != LibraryLoad::Loaded) {
    report.Fail("initialisation", u"IDS_DOCTOR_LIBRARIES_INIT_FAILED", u"Brevant.dll, Ordalis.dll",
                u"IDS_DOCTOR_FIX_LIBRARY_EXPORTS");
    return false;
  }
  bool attached = false;
  // This read is why the caller wants a readable Setting.ini first. An absent entry gives an empty
  // string, and the initialisation below then decides whether that will do.
  const Text access = app.SettingReader()->GetString(app.settingFile, u"Config", u"AccessString", u"", 17);
  // HWND_MESSAGE makes a window that is never shown and gets no broadcasts. STATIC is a system
  // class, so none has to be registered. If creation fails, the checks go on with a null window.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  Win32DevicePort devices;
  devices.SetMessageWindow(window);
  // The chip data library comes first, and its failure skips the writer library. The failure thus
  // names the library that stopped the start, and writers are listed only when both calls returned
  // 0.
  if (devices.InitialiseChipData(access, devices::kChipDataInitValue) != 0) {
    report.Fail("initialisation", u"IDS_DOCTOR_LIBRARIES_INIT_FAILED", u"Ordalis.dll", u"IDS_DOCTOR_FIX_ACCESS_STRING");
  } else if (devices.InitialiseWriter(access, devices::kWriterKindMask) != 0) {
    report.Fail("initialisation", u"IDS_DOCTOR_LIBRARIES_INIT_FAILED", u"Brevant.dll", u"IDS_DOCTOR_FIX_ACCESS_STRING");
  } else {
    report.Pass("initialisation", u"IDS_DOCTOR_LIBRARIES_INIT");
    const std::vector<devices::WriterRecord> writers = devices.Writers(devices::kWriterKindMask);
    Text names;
    for (const devices::WriterRecord& writer : writers) {
      names += (names.empty() ? u"" : u", ") + devices.FromDeviceText(core::WriterName(writer));
    }
    if (writers.empty()) {
      report.Fail("writers", u"IDS_DOCTOR_NO_WRITER", {}, u"IDS_DOCTOR_FIX_NO_WRITER");
    } else {
      report.Pass("writers", u"IDS_DOCTOR_WRITERS", names);
      attached = true;
    }
  }
  if (window != nullptr) DestroyWindow(window);
  return attached;
}

void CheckProfile(Report& report) {
  const Text key = Text(u"Software\\") + kProfileCompanyKey + u"\\Tesvar";
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, wnd::W(key), 0, KEY_READ, &opened);
  if (opened != nullptr) RegCloseKey(opened);
  // A key that doesn't exist passes, as a user who has not yet saved a profile has none. Other
  // errors, such as access denied, mean that the profile is there or may be, but can't be read.
  if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) {
    report.Pass("profile", u"IDS_DOCTOR_PROFILE");
  } else {
    report.Fail("profile", u"IDS_DOCTOR_PROFILE_UNREADABLE", u"HKEY_CURRENT_USER\\" + key, u"IDS_DOCTOR_FIX_PROFILE");
  }
}

void CheckOtherSoftware(Report& report) {
  // FindWindowW finds top-level windows only, so the other program is noticed while its window
  // exists; one that is installed but not running passes.
  if (FindWindowW(wnd::W(Text(kConflictWindowClass)), nullptr) != nullptr) {
    report.Fail("other_software", u"IDS_DOCTOR_CONFLICT", {}, u"IDS_DOCTOR_FIX_CONFLICT");
  } else {
    report.Pass("other_software", u"IDS_DOCTOR_NO_CONFLICT");
  }
}

// Whether a new file can be made in the folder: the station's records and
// their log files need that. The probe is removed at once.
bool FolderWritable(const Text& folder) {
  // The process id in the name keeps two checks running at once from colliding.
  const Text probe = folder + u"\\Tesvar-doctor-" + DecimalText(uint64_t{GetCurrentProcessId()}) + u".probe";
  // Creating a file tests the real access rights, which a folder's read-only attribute doesn't
  // show. CREATE_NEW fails on an existing name, so no user's file is overwritten, and
  // DELETE_ON_CLOSE lets Windows remove the probe even if this process ends early.
  HANDLE file = CreateFileW(wnd::W(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

Text Seconds(std::chrono::steady_clock::duration took) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100;
  return DecimalText(uint64_t(tenths / 10)) + u"." + DecimalText(uint64_t(tenths % 10)) + u" s";
}

// The records file as opening sees it (header, format, schema), or with
// `everyPage` every page and index read, with the time it took; a console
// sees how long it has run meanwhile.
records::StoreStatus InspectRecordsFile(const Text& path, bool everyPage, records::RecordsInspection& found,
                                        Text& took) {
  if (!everyPage) return records::InspectSqliteRecords(ToUtf8(path), false, found);
  const auto start = std::chrono::steady_clock::now();
  records::StoreStatus status;
  {
    const ConsoleProgress progress(
        [](uint64_t seconds) { return Report::Say(u"IDS_RECORDS_CHECK_RUNNING", DecimalText(seconds) + u" s"); });
    status = records::InspectSqliteRecords(ToUtf8(path), true, found);
  }
  took = Seconds(std::chrono::steady_clock::now() - start);
  return status;
}

// The records file: every page read when `everyPage`.
void CheckRecordsFile(Report& report, const Text& path, bool everyPage) {
  const Text folder = Folder(path);
  const DWORD attributes = GetFileAttributesW(wnd::W(folder));
  const bool folderExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The default folder is made by the first run; a missing one is no fault.
  if (folderExists && !FolderWritable(folder)) {
    report.Fail("records_folder", u"IDS_DOCTOR_RECORDS_FOLDER_READ_ONLY", folder, u"IDS_DOCTOR_FIX_RECORDS_FOLDER");
  } else {
    report.Pass("records_folder", u"IDS_DOCTOR_RECORDS_FOLDER", folder);
  }
  records::RecordsInspection found;
  Text took;
  const records::StoreStatus status = InspectRecordsFile(path, everyPage, found, took);
  const auto tellTime = [&] {
    if (!took.empty()) report.Pass("records_check_time", u"IDS_RECORDS_CHECK_TOOK", took);
  };
  if (!status.Ok()) {
    const bool damaged = status.code == records::StoreCode::Damaged;
    report.Fail("records_store", damaged ? u"IDS_DOCTOR_RECORDS_DAMAGED" : u"IDS_DOCTOR_RECORDS_UNUSABLE",
                FromUtf8(status.reason), damaged ? u"IDS_DOCTOR_FIX_RECORDS_DAMAGED" : u"IDS_DOCTOR_FIX_RECORDS");
    tellTime();
    return;
  }
  if (!found.exists) {
    report.Pass("records_store", u"IDS_DOCTOR_RECORDS_NEW", path);
  } else {
    report.Pass("records_store", everyPage ? u"IDS_DOCTOR_RECORDS_OPEN" : u"IDS_DOCTOR_RECORDS_OPENS",
                path + u" (" + DecimalText(int32_t{found.schemaVersion}) + u", " + Megabytes(found.bytes) + u")");
  }
  tellTime();
  ULARGE_INTEGER free{};
  const Text drive = folderExists ? folder : Folder(folder);
  if (GetDiskFreeSpaceExW(wnd::W(drive), &free, nullptr, nullptr) && free.QuadPart < kLowDiskSpaceBytes) {
    report.Fail("disk_space", u"IDS_DOCTOR_RECORDS_LOW_SPACE", Megabytes(free.QuadPart), u"IDS_DOCTOR_FIX_RECORDS_SPACE");
  } else {
    report.Pass("disk_space", u"IDS_DOCTOR_RECORDS_SPACE", Megabytes(free.QuadPart));
  }
}

// Line mode: connecting checks the server, the password, the schema and the
// rights the store needs; the connection string is shown with its password
// hidden.
// A claim made and undone, timed as a press would wait for it; the first
// try may still be connecting, the second is the round trip.
void CheckClaimRoundTrip(Report& report, records::OdbcRecordStore& server) {
  std::string stationId;
  (void)ReadInstallationStationId(stationId);
  // The result of reading the station id is ignored, since the claim is tried whether or not the
  // installation has one yet. The fixed first text sets this claim apart from one made for a real
  // project.
  const records::StationIdentity probe{"installation-check", ToUtf8(TheApp().programFolder), stationId, 0};
  records::StoreStatus status = server.TryClaim(probe);
  const auto start = std::chrono::steady_clock::now();
  // The second claim runs only if the first succeeded. After a failure the measured time means
  // nothing, and the test below returns before it is used.
  if (status.Ok()) status = server.TryClaim(probe);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  if (!status.Ok()) {
    report.Fail("line_claim", u"IDS_DOCTOR_LINE_CLAIM_FAILED", FromUtf8(status.reason), u"IDS_DOCTOR_FIX_LINE_SERVER");
    return;
  }
  // Rounds microseconds to tenths of a millisecond in whole numbers: 1,234 becomes 1,284 / 100 =
  // 12 and shows as "1.2 ms", while 1,250 becomes 13 and shows as "1.3 ms".
  const uint64_t tenths = static_cast<uint64_t>(took.count() + 50) / 100;
  report.Pass("line_claim", u"IDS_DOCTOR_LINE_CLAIM",
              DecimalText(tenths / 10) + u"." + DecimalText(tenths % 10) + u" ms");
}

void CheckLineServer(Report& report, const Text& connection) {
  std::unique_ptr<records::OdbcRecordStore> server;
  // The server pointer is used only after an Ok status. A failed open ends the line mode checks,
  // since a claim needs the connection.
  const records::StoreStatus status = records::OdbcRecordStore::Open(ToUtf8(connection), {}, server);
  if (!status.Ok()) {
    report.Fail("line_server", u"IDS_DOCTOR_RECORDS_UNUSABLE", FromUtf8(status.reason), u"IDS_DOCTOR_FIX_LINE_SERVER");
  } else {
    report.Pass("line_server", u"IDS_DOCTOR_RECORDS_OPEN", FromUtf8(server->Location()));
    // A small line may run so: said, not failed.
    if (server->OwnsItsTables()) {
      report.Pass("line_tables_owner", u"IDS_DOCTOR_LINE_OWNS_TABLES", FromUtf8(server->Location()));
    }
    CheckClaimRoundTrip(report, *server);
  }
}

// The id the station's records and claims carry; doctor only reads it, and
// the station makes it at its first press.
void CheckStationId(Report& report) {
  std::string id;
  // Both outcomes pass, so this line informs and can't change the exit code. Without an id, the
  // message shows the path where it is looked for.
  if (ReadInstallationStationId(id)) {
    report.Pass("station_id", u"IDS_DOCTOR_STATION_ID", FromUtf8(id));
  } else {
    report.Pass("station_id", u"IDS_DOCTOR_STATION_ID_NEW", InstallationStationIdPath());
  }
}

// `wholeCheck`: every page of the file, as `records check` reads it; else
// what opening reads, unless [Production] DoctorReadsEveryPage=on.
void CheckRecords(Report& report, bool wholeCheck) {
  const CTesvarApp& app = TheApp();
  const core::ProductionConfig config = StationProductionConfig(*app.SettingReader(), app.settingFile);
  const bool everyPage = wholeCheck || config.doctorReadsEveryPage;
  if (!config.records.enabled) {
    report.Pass("records_store", u"IDS_DOCTOR_RECORDS_OFF");
    return;
  }
  CheckStationId(report);
  switch (records::ClassifyDatabase(ToUtf8(config.database))) {
    case records::DatabaseKind::Server:
      CheckLineServer(report, config.database);
      return;
    case records::DatabaseKind::Unclear:
      report.Fail("records_store", u"IDS_DOCTOR_RECORDS_UNUSABLE",
                  FromUtf8(records::RedactConnectionString(ToUtf8(config.database))), u"IDS_DOCTOR_FIX_RECORDS");
      return;
    case records::DatabaseKind::File:
      break;
  }
  // The file the stations use, wherever doctor was started.
  Text path = DefaultRecordsPath();
  if (!config.database.empty() && !ResolveDatabasePath(config.database, app.programFolder, path)) {
    report.Fail("records_store", u"IDS_DOCTOR_RECORDS_UNUSABLE", config.database, u"IDS_DOCTOR_FIX_RECORDS");
    return;
  }
  CheckRecordsFile(report, path, everyPage);
}

}  // namespace

int RunDoctor(const CommandLine& line) {
  Report report(line.json);
  const bool settingsRead = CheckSettings(report);
  bool librariesPresent = true;
  librariesPresent = CheckLibraryFile(report, u"Brevant.dll", devices::WriterLibraryExports()) && librariesPresent;
  librariesPresent = CheckLibraryFile(report, u"Ordalis.dll", devices::ChipDataLibraryExports()) && librariesPresent;
  librariesPresent = CheckLibraryFile(report, u"Olvo.dll", devices::CipherLibraryExports()) && librariesPresent;
  if (settingsRead && librariesPresent && CheckLibrariesAndWriters(report)) CheckWritersFirmware(report);
  CheckProfile(report);
  CheckOtherSoftware(report);
  CheckRecords(report, false);
  return report.Finish();
}

// Uses the same records check and exit codes as the full report, but loads no device library and
// starts no child process, so it needs neither a writer nor a free bench.
int RunRecordsCheck(const CommandLine& line) {
  Report report(line.json);
  CheckRecords(report, true);
  return report.Finish();
}

}  // namespace tesvar::cmd
