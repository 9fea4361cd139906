#pragma once
// Drives the real Tesvar.exe from outside: a fresh station folder per
// scenario, the registry profile, the process, its windows and message boxes.
// Everything waits on observable state with a deadline, never on sleeps alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tesvar::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Paths handed in by the test registration.
fs::path StationTemplateDir();
fs::path ScreenshotDir();
fs::path WorkDir();
fs::path HelperExe(const wchar_t* name);
// Where earlier stations kept the engineer password's hash, a file every
// user could write: no station reads it any more.
fs::path EngineerPasswordFile();
// This computer's operator-mode settings (HKLM\SOFTWARE\Tesvar\Operator):
// removed, as on a computer where no engineer set anything.
void ClearMachineScope();
// One value of them; nothing when it is not set.
std::optional<std::wstring> MachineScopeValue(const wchar_t* name);
void SetMachineScopeValue(const wchar_t* name, const std::wstring& value);

// Polls `condition` until it holds or `timeout` passes, pumping this
// thread's messages meanwhile.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s);

// The profile of the station under HKCU.
class Profile {
public:
  static void Clear();
  static void Set(const wchar_t* name, const std::wstring& value);
  static std::optional<std::wstring> Get(const wchar_t* name);
  // The names of the section's values.
  static std::vector<std::wstring> Names();
};

// Scenarios that start from an empty profile with English chosen, so that
// they can compare the English texts of Setting.ini.
class EnglishStationTest : public ::testing::Test {
protected:
  void SetUp() override {
    Profile::Clear();
    Profile::Set(L"CurrentLanguage", L"English");
  }
};

// A fresh copy of the assembled station folder for one scenario.
class StationFolder {
public:
  explicit StationFolder(const std::string& scenario);
  const fs::path& Dir() const { return dir_; }
  fs::path Exe() const { return dir_ / L"Tesvar.exe"; }
  void Remove(const fs::path& relative);
  void CopyIn(const fs::path& source, const fs::path& relative);
  // Sets one key of a section of an INI file of the folder (Setting.ini,
  // ZSystem\SimWorld.ini) in place.
  void SetIniValue(const fs::path& relative, const wchar_t* section, const wchar_t* key, const wchar_t* value);
  void WriteSettingIni(const std::wstring& content);  // UTF-16LE with BOM
  // Writes an encrypted project with the station's key and cipher library;
  // `values` are Key=Value lines of section Setting.
  bool WriteProject(const fs::path& relative, const std::vector<std::wstring>& values) const;
  // A value of section Setting of an encrypted project, read with the
  // station's key and cipher library; nothing when the file does not load.
  std::optional<std::wstring> ReadProjectValue(const fs::path& relative, const wchar_t* key) const;
  fs::path CmdExe() const { return dir_ / L"TesvarCmd.exe"; }
  // One writer (Bench1) whose three production actions take `delayMs` each.
  void QuickBench(const wchar_t* delayMs);
  // A gang's bench: `writers` writers G1, G2, ... ("Gang 1" on USB1, ...) of
  // the first model, each production action taking `delayMs`, and the
  // records the sites claim their serial numbers from.
  void GangBench(int writers, const wchar_t* delayMs);

private:
  fs::path dir_;
};

std::wstring WindowTextOf(HWND hwnd);
std::wstring ClassOf(HWND hwnd);
std::vector<HWND> TopLevelWindowsOf(DWORD processId);

// A message box shown by the station.
struct MessageBoxPage {
  HWND hwnd = nullptr;
  std::wstring Caption() const { return WindowTextOf(hwnd); }
  std::wstring Text() const;
  std::wstring ButtonText(int id) const;
  bool HasButton(int id) const { return GetDlgItem(hwnd, id) != nullptr; }
  void Press(int id) const;
};

class StationProcess {
public:
  explicit StationProcess(const StationFolder& folder);
  // Another program of the folder (TesvarGang.exe) with its arguments.
  StationProcess(const StationFolder& folder, const wchar_t* program, const std::wstring& arguments);
  ~StationProcess();
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return processId_; }
  // The main window: the dialog holding the program-and-lock button.
  HWND WaitForMainWindow(std::chrono::milliseconds timeout = 20s);
  std::optional<MessageBoxPage> WaitForMessageBox(std::chrono::milliseconds timeout = 20s);
  bool HasMainWindow() const;
  // Whether it runs, its exit code or its windows and their texts: what a
  // check that found no window shows.
  std::string Describe() const;
  // A dialog of the station other than the main window that holds control `id`.
  HWND WaitForDialogWith(int id, std::chrono::milliseconds timeout = 20s);
  bool WaitForExit(std::chrono::milliseconds timeout = 20s);
  DWORD ExitCode() const;

private:
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
};

// A helper process (the other programming software, ...), ended at scope exit.
class HelperProcess {
public:
  explicit HelperProcess(const fs::path& exe);
  ~HelperProcess();
  bool Running() const;
  bool WaitForExit(std::chrono::milliseconds timeout);

private:
  HANDLE process_ = nullptr;
};

// The station's main window, driven by messages.
class MainWindowPage {
public:
  explicit MainWindowPage(HWND hwnd) : hwnd_(hwnd) {}
  HWND Hwnd() const { return hwnd_; }
  std::wstring Title() const { return WindowTextOf(hwnd_); }
  std::wstring ItemText(int id) const { return WindowTextOf(GetDlgItem(hwnd_, id)); }
  bool ItemEnabled(int id) const { return IsWindowEnabled(GetDlgItem(hwnd_, id)) != FALSE; }
  void Command(int id) const;   // a menu command or button, posted
  void Click(int id) const;     // BM_CLICK on a button
  void Close() const;           // WM_CLOSE, as the title-bar button does
  // Replaces a field's text by typing, character by character.
  void Type(int id, const std::wstring& text) const;
  bool WaitForItemText(int id, const std::wstring& text, std::chrono::milliseconds timeout = 20s) const;
  bool WaitForEnabled(int id, std::chrono::milliseconds timeout = 20s) const;
  // Keyboard focus to a control, as the dialog manager moves it.
  void FocusItem(int id) const;
  // A left click on an empty part of the client area.
  void ClickEmptyArea() const;
  // Chooses an item of a drop-down list with the notification a user's choice sends.
  void SelectComboItem(int id, int index) const;

private:
  HWND hwnd_;
};

// One run of TesvarCmd in a station folder, its output and exit code.
struct CommandResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;  // UTF-8, as written to a redirected stream
  std::string err;
  bool finished = false;
};
CommandResult RunTesvarCmd(const StationFolder& folder, const std::wstring& arguments,
                           std::chrono::milliseconds timeout = 60s);
// The same with `input` as its standard input (a pipe that ends after it).
CommandResult RunTesvarCmdWithInput(const StationFolder& folder, const std::wstring& arguments,
                                    const std::optional<std::string>& input,
                                    std::chrono::milliseconds timeout = 60s);
// Starts TesvarCmd without waiting; the process handle, or null.
HANDLE StartTesvarCmd(const StationFolder& folder, const std::wstring& arguments, DWORD creationFlags = 0);
// Ctrl+C to a process started with a console of its own, as a person
// presses it there; this process ignores it. Under Wine only the first such
// console of a process is reached. False when it could not be sent.
bool SendCtrlC(HANDLE process);
// The same with its standard output and error written to `output`.
HANDLE StartTesvarCmdWritingTo(const StationFolder& folder, const std::wstring& arguments, const fs::path& output);
// A process started in the background ends with its scenario: one left by
// a failed check would hold its bench or writers from the scenarios after it.
struct Reaper {
  HANDLE process;
  ~Reaper() {
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
    CloseHandle(process);
  }
};
// A file's bytes; empty when it cannot be read.
std::string FileText(const fs::path& path);
// The lines of a CSV file as the records export writes it, without line ends.
std::vector<std::string> CsvLines(const fs::path& file);
// One CSV line's fields; a quoted field may hold commas and doubled quotes.
std::vector<std::string> CsvFields(const std::string& line);

// Sets the engineer password (UTF-8) as an administrator does.
void SetEngineerPassword(const StationFolder& folder, const std::string& password);
// Releases a project of the folder as an engineer does.
void ReleaseProject(const StationFolder& folder, const fs::path& relative, const std::string& password);

// The audit trail's lines of this station folder, as TesvarCmd exports them,
// each from after the folder's column on (station id, engineer, event, old
// value, new value): the records file is shared with the other scenarios.
std::vector<std::string> AuditLinesOf(const StationFolder& folder);

// The platform's file dialog: types the path into its file name box and
// presses Open or Save.
void ChooseFileInDialog(StationProcess& station, const std::wstring& path);

// The main window once the first preparation has enabled its
// program-and-lock button: a station ready for a press. Null page when it
// did not get there.
MainWindowPage WaitUntilReady(StationProcess& station, std::chrono::milliseconds timeout = 20s);

// The simulated writer's log (ZSystem\\SimChipLog.txt): one map of fields per
// line, values unescaped.
using LogFields = std::map<std::string, std::string>;
std::vector<LogFields> ReadChipLog(const StationFolder& folder, const std::string& type);
// Until the chip log holds at least `count` lines of `type`.
bool WaitForChipLog(const StationFolder& folder, const std::string& type, size_t count,
                    std::chrono::milliseconds timeout = 20s);

// Sets the trigger `name` of the folder's simulated bench: the events its
// world gives as `on:<name>` happen now in every program on the bench, and
// in one that initialises later. It stays set until the folder is made anew.
void TriggerSimEvent(const StationFolder& folder, const wchar_t* name);

// Closes the window; when the save prompt comes, answers it with `button`.
// True when the station then ended.
bool CloseAnsweringSavePrompt(StationProcess& station, const MainWindowPage& window, int button);

// One item of the main window's menu, read inside the station's process.
struct MenuItem {
  std::wstring path;  // positions from the menu bar down, "2/1/0"
  bool checked = false;
  std::wstring text;
};
std::vector<MenuItem> ReadMainMenu(const StationProcess& station);
std::wstring MenuText(const std::vector<MenuItem>& menu, const std::wstring& path);

// Saves the part of the screen under `hwnd` and the other windows of its
// process as <ScreenshotDir>/<name>.bmp.
bool SaveScreenshot(HWND hwnd, const std::string& name);

}  // namespace tesvar::e2e
