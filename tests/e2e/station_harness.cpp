/*
 * Builds a station folder from a template, starts the station or TesvarCmd in it, and drives and
 * observes them from outside through window messages, the registry, pipes and log files. A test
 * makes a StationFolder first, changes its settings, then starts a program on it. Actions on
 * windows are mostly posted and return at once, so the test waits for their effect with WaitFor,
 * which most waits here are built on. Children that inherit handles start under one shared lock,
 * and the simulator's triggers are kept in one shared list until their folder is made again.
 */
#include "station_harness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include <shlobj.h>

#include "project/settings_document.h"
#include "res/resource.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"
#include "records/bounded_call.h"
#include "common/win/win_text.h"
#include "../../sim/common/trigger_event.h"

namespace tesvar::e2e {

namespace {
// Clear deletes this key with all below it; Set, Get and Names work on the section key under it.
constexpr wchar_t kProfileKey[] = L"Software\\Local AppWizard-Generated Applications\\Tesvar";
constexpr wchar_t kSectionKey[] = L"Software\\Local AppWizard-Generated Applications\\Tesvar\\Tesvar";

// An unset variable gives an empty path, and what is joined to it is then relative to the current
// directory.
fs::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v ? fs::path(v) : fs::path();
}

// WaitFor calls this on each turn, so that windows of the test's own thread keep answering while
// it waits. It returns as soon as the queue is empty.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::string Utf8(const std::wstring& text) { return wnd::ToCodePage(wnd::FromW(text.c_str()), CP_UTF8); }

// A handle made inheritable for one child is closed before any other child
// starts: children that inherit start one at a time, or a child started by
// another thread meanwhile holds the first one's output pipe open for as long
// as it lives.
std::mutex& InheritingStartLock() {
  // Made on first use, which C++ guards against two threads coming at once.
  static std::mutex lock;
  return lock;
}

// What each thread of a process that stopped answering waits in, from Wine's
// debugger; "backtrace all" names every process, so only `pid`'s part is kept.
std::string ThreadBacktraces(DWORD pid) {
  // The debugger writes to a file and not to a pipe, so nobody has to read along while it runs,
  // and what it wrote before a timeout can still be used.
  const fs::path out = WorkDir() / ("backtraces-" + std::to_string(pid) + ".txt");
  std::unique_lock starting(InheritingStartLock());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileW(out.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return " (no backtraces: " + Utf8(out.wstring()) + " cannot be written)";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = file;
  si.hStdError = file;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets a string of its own and not a
  // literal.
  std::wstring cmd = L"winedbg.exe --command \"backtrace all\"";
  const bool started =
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // Closed before the lock is let go, or a child started by another thread would inherit it. The
  // long wait for the debugger then holds up no other start.
  CloseHandle(file);
  starting.unlock();
  if (!started) return " (no backtraces: winedbg did not start)";
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  char process[32];
  // The debugger names processes in hexadecimal with at least four digits: process 300 is looked
  // for as " 012c ". The blanks keep it from matching inside a longer number.
  std::snprintf(process, sizeof process, " in process %04lx ", static_cast<unsigned long>(pid));
  std::ifstream in(out);
  std::string text;
  bool keep = false;
  for (std::string line; std::getline(in, line);) {
    // A header line decides for all lines up to the next header whether they are kept.
    if (line.rfind("Backtracing for thread", 0) == 0) keep = line.find(process) != std::string::npos;
    if (keep) text += line + "\n";
  }
  return text.empty() ? " (winedbg found no thread of process " + std::to_string(pid) + ")" : "\n" + text;
}

// Returns a process handle the caller has to close, or null with a test failure added. It passes
// no handles on to the child and so does not need the start lock.
HANDLE Launch(const fs::path& exe, const fs::path& dir, DWORD* pid, const std::wstring& arguments = {}) {
  std::wstring cmd = L"\"" + exe.wstring() + L"\"";
  if (!arguments.empty()) cmd += L" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // With an empty folder the child runs in this process's current directory.
  if (!CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.empty() ? nullptr : dir.wstring().c_str(), &si, &pi)) {
    ADD_FAILURE() << Utf8(exe.wstring()) << " did not start: CreateProcessW failed with error " << GetLastError();
    return nullptr;
  }
  CloseHandle(pi.hThread);
  if (pid) *pid = pi.dwProcessId;
  return pi.hProcess;
}

// The triggers this program has set, by station folder, held open so that a
// program that opens one later still finds it set.
std::vector<std::pair<fs::path, HANDLE>>& SetTriggers() {
  // Windows drops a named event with its last handle, so a trigger set before the station opens it
  // would be lost if it were closed here.
  static std::vector<std::pair<fs::path, HANDLE>> triggers;
  return triggers;
}

// A folder made anew starts with none of its triggers set, even while some
// program of the last scenario there still holds one.
void ClearTriggers(const fs::path& dir) {
  auto& triggers = SetTriggers();
  for (auto it = triggers.begin(); it != triggers.end();) {
    if (it->first != dir) {
      ++it;
      continue;
    }
    // Reset before the close: where another program holds the same event, closing our handle alone
    // would leave it set.
    ResetEvent(it->second);
    CloseHandle(it->second);
    // erase returns the next entry, so the loop must not step on by itself here.
    it = triggers.erase(it);
  }
}
}  // namespace

fs::path StationTemplateDir() { return EnvPath("TESVAR_STATION_DIR"); }
fs::path ScreenshotDir() { return EnvPath("TESVAR_SHOTS_DIR"); }
fs::path WorkDir() { return EnvPath("TESVAR_WORK_DIR"); }
fs::path HelperExe(const wchar_t* name) { return EnvPath("TESVAR_TOOLS_DIR") / name; }

fs::path EngineerPasswordFile() {
  PWSTR folder = nullptr;
  fs::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) path = folder;
  // The buffer has to be freed whether or not the call succeeded; null is accepted.
  CoTaskMemFree(folder);
  return path / L"Tesvar" / L"Engineer.pbkdf2";
}

// A key that is not there is no error, so this can be called before any scenario.
void ClearMachineScope() {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tesvar\\Operator");
}

std::optional<std::wstring> MachineScopeValue(const wchar_t* name) {
  wchar_t value[4096] = {};
  DWORD bytes = sizeof value;
  // A missing value, one of another type and one too long for the buffer all give nullopt.
  // RegGetValueW ends the text with a null even if the registry holds none.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tesvar\\Operator", name, RRF_RT_REG_SZ,
                   nullptr, value, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

void SetMachineScopeValue(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  // Names the 64-bit view, so that a 32-bit build is not redirected to another key. A failed
  // assertion leaves only this function; the calling test goes on.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tesvar\\Operator", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null: "ab" is stored with 6 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The condition is tried before the clock is looked at, so a timeout of 0 ms still gives one try.
// A condition that takes long is not interrupted and can overrun the deadline. The clock is the
// steady one, which a change of the system time does not move.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    PumpMessages();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

void Profile::Clear() { RegDeleteTreeW(HKEY_CURRENT_USER, kProfileKey); }

// Creates the section if needed, so it works right after Clear. A failure is not reported; the
// value is then simply absent.
void Profile::Set(const wchar_t* name, const std::wstring& value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSectionKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::optional<std::wstring> Profile::Get(const wchar_t* name) {
  wchar_t buf[1024] = {};
  // Room for 1022 characters and the null. A longer value reads as nullopt, like one that is
  // missing.
  DWORD bytes = sizeof buf - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, kSectionKey, name, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buf);
}

std::vector<std::wstring> Profile::Names() {
  std::vector<std::wstring> names;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSectionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    // Set again on each turn, because the call replaces the buffer's size with the length of the
    // name it found.
    DWORD length = static_cast<DWORD>(std::size(name));
    // Ends at the last value, and at any other error too; the names found until then are returned.
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

// What an earlier run left in the folder is deleted and the template copied in its place, so two
// scenarios that live at the same time need different names. The settings are changed after the
// copy, which brings the files they go into.
StationFolder::StationFolder(const std::string& scenario) : dir_(WorkDir() / scenario) {
  ClearTriggers(dir_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
  fs::create_directories(dir_.parent_path(), ec);
  fs::copy(StationTemplateDir(), dir_, fs::copy_options::recursive, ec);
  // The scenarios of the described station run without production records
  // (as Records=off restores it); those of the records switch them on, each
  // scenario with its own file.
  SetIniValue(L"Setting.ini", L"Production", L"Records", L"off");
  SetIniValue(L"Setting.ini", L"Production", L"Database", (dir_ / L"Production.db").wstring().c_str());
}

void StationFolder::Remove(const fs::path& relative) {
  std::error_code ec;
  fs::remove_all(dir_ / relative, ec);
}

// An existing file is replaced.
void StationFolder::CopyIn(const fs::path& source, const fs::path& relative) {
  CopyFileW(source.wstring().c_str(), (dir_ / relative).wstring().c_str(), FALSE);
}

// The full path matters: given a bare file name, Windows would look in its own directory. A null
// value deletes the key.
void StationFolder::SetIniValue(const fs::path& relative, const wchar_t* section, const wchar_t* key,
                                const wchar_t* value) {
  WritePrivateProfileStringW(section, key, value, (dir_ / relative).wstring().c_str());
}

// Replaces the whole file with UTF-16 text after its byte order mark, two bytes a character.
// Binary mode keeps line ends as the caller wrote them.
void StationFolder::WriteSettingIni(const std::wstring& content) {
  std::ofstream out(dir_ / L"Setting.ini", std::ios::binary | std::ios::trunc);
  out.write("\xFF\xFE", 2);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size() * 2));
}

// The helper gets the target file, the ZSystem folder, the key text and then the values, in this
// order. ReadProjectValue uses the same key text, so the two must change together.
bool StationFolder::WriteProject(const fs::path& relative, const std::vector<std::wstring>& values) const {
  const fs::path exe = HelperExe(L"make_project.exe");
  std::wstring cmd = L"\"" + exe.wstring() + L"\" \"" + (dir_ / relative).wstring() + L"\" \"" +
                     (dir_ / L"ZSystem").wstring() + L"\" k7q2m9x4w1z8c5v3";
  // The quotes let a value hold blanks; a quotation mark inside one would end it early.
  for (const std::wstring& v : values) cmd += L" \"" + v + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "make_project.exe did not start: CreateProcessW failed with error " << GetLastError();
    return false;
  }
  // A helper still running after 20 seconds has the exit code STILL_ACTIVE, which is not 0, so the
  // caller gets false.
  WaitForSingleObject(pi.hProcess, 20000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
}

// Leaves one writer on the bench and gives all three actions the same delay; "0" makes them as
// quick as they can be.
void StationFolder::QuickBench(const wchar_t* delayMs) {
  SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"Bench1");
  for (const wchar_t* action : {L"Action.DownloadFile", L"Action.DownloadSmartProgrammingSettings",
                                L"Action.ExecuteSmartProgramming"}) {
    SetIniValue(L"ZSystem\\SimWorld.ini", action, L"DelayMs", delayMs);
  }
}

// Builds on QuickBench and then replaces its single writer. Records go on again, since the
// constructor of the folder switched them off.
void StationFolder::GangBench(int writers, const wchar_t* delayMs) {
  QuickBench(delayMs);
  SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  std::wstring list;
  for (int i = 0; i < writers; ++i) {
    // Two writers become G1 on USB1 and G2 on USB2, with identities ending in 10 and 11. Counting
    // from 10 keeps the identities equally long for up to 90 writers.
    const std::wstring id = L"G" + std::to_wstring(i + 1);
    list += (i == 0 ? L"" : L",") + id;
    const std::wstring section = L"Writer." + id;
    const std::wstring name = L"Gang " + std::to_wstring(i + 1);
    const std::wstring port = L"USB" + std::to_wstring(i + 1);
    const std::wstring identity = L"47414E47000000000000000000000000000000" + std::to_wstring(10 + i);
    SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Name", name.c_str());
    SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Kind", L"1");
    SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Port", port.c_str());
    SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Identity", identity.c_str());
  }
  // The list, "G1,G2" for two, takes the place of Bench1.
  SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", list.c_str());
}

std::optional<std::wstring> StationFolder::ReadProjectValue(const fs::path& relative, const wchar_t* key) const {
  SettingsDocument document;
  bool loaded;
  {
    // Lives for this block only, so the folder applies to the load and to nothing after it.
    const ScopedDllDirectory cipherFolder(wnd::FromW((dir_ / L"ZSystem").wstring().c_str()));
    loaded = LoadIniLines(document, wnd::FromW((dir_ / relative).wstring().c_str()), u"k7q2m9x4w1z8c5v3");
  }
  // A file that does not load and a key that is not in it give the same answer, nullopt.
  if (!loaded) return std::nullopt;
  const std::optional<Text> value = document.GetIniValue(u"Setting", wnd::FromW(key));
  if (!value) return std::nullopt;
  return std::wstring(wnd::W(*value));
}

namespace {
// Reads a pipe to its end on its own thread, so that a full pipe never
// stalls the child.
// Reads a child's output pipe to its end on a thread of its own. A process
// the child started and left running holds the pipe's other end after the
// child has ended; its read is then given up.
class PipeDrain {
public:
  // The string is the caller's and must outlive this object. The thread appends to it without a
  // lock, so it may be read only after Finish. Pipe and string are set before the thread starts,
  // as it uses both at once.
  PipeDrain(HANDLE pipe, std::string& into) : pipe_(pipe), into_(into) {
    thread_ = CreateThread(nullptr, 0, &PipeDrain::Run, this, 0, nullptr);
  }
  // Without an earlier Finish the read is cancelled at once, so no thread is left writing into a
  // string that is gone.
  ~PipeDrain() { Finish(0ms); }
  PipeDrain(const PipeDrain&) = delete;
  PipeDrain& operator=(const PipeDrain&) = delete;
  // True when the pipe ended within `grace`.
  bool Finish(std::chrono::milliseconds grace) {
    // A second Finish has nothing left to do, and neither has one whose thread could not be made.
    if (thread_ == nullptr) return true;
    const bool ended = WaitForSingleObject(thread_, static_cast<DWORD>(grace.count())) == WAIT_OBJECT_0;
    if (!ended) {
      // Makes the blocked ReadFile return with an error, upon which Run leaves its loop and the
      // thread ends by itself.
      CancelSynchronousIo(thread_);
      // The read holds nothing of ours: a read that ignores the cancel is ended.
      if (WaitForSingleObject(thread_, 5000) == WAIT_TIMEOUT) TerminateThread(thread_, 1);
    }
    CloseHandle(thread_);
    thread_ = nullptr;
    return ended;
  }

private:
  // Static, as CreateThread takes a plain function; the object comes in as the parameter. ReadFile
  // fails once the last writing end of the pipe is closed, which is the normal end of the loop.
  static DWORD WINAPI Run(void* self) {
    auto* drain = static_cast<PipeDrain*>(self);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(drain->pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) drain->into_.append(buffer, got);
    return 0;
  }
  HANDLE pipe_;
  std::string& into_;
  HANDLE thread_ = nullptr;
};

// The caller holds the start lock, because the child inherits each inheritable handle of this
// process and not only the three named here. The handles passed in stay the caller's to close, and
// so does the process handle returned.
HANDLE StartCmd(const StationFolder& folder, const std::wstring& arguments, HANDLE out, HANDLE err,
                DWORD creationFlags = 0, HANDLE in = nullptr) {
  std::wstring cmd = L"\"" + folder.CmdExe().wstring() + L"\" " + arguments;
  // Without input of its own the child reads NUL, never this process's
  // standard input, whose handle a console attached and freed leaves stale.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = in != nullptr ? nullptr
                                   : CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in != nullptr ? in : nul;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(folder.CmdExe().wstring().c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                      creationFlags, nullptr, folder.Dir().wstring().c_str(), &si, &pi);
  // Saved at once, as the CloseHandle below could replace it.
  const DWORD error = GetLastError();
  if (nul != nullptr && nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    // Under load CreateProcessW was seen to fail (error 1359): the case
    // fails naming it, not as a wrong exit code of a run that never was.
    ADD_FAILURE() << "TesvarCmd " << Utf8(arguments) << " did not start: CreateProcessW failed with error " << error;
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}
}  // namespace

// Without input the child reads NUL and meets the end of input at its first read.
CommandResult RunTesvarCmd(const StationFolder& folder, const std::wstring& arguments,
                           std::chrono::milliseconds timeout) {
  return RunTesvarCmdWithInput(folder, arguments, std::nullopt, timeout);
}

CommandResult RunTesvarCmdWithInput(const StationFolder& folder, const std::wstring& arguments,
                                    const std::optional<std::string>& input, std::chrono::milliseconds timeout) {
  CommandResult result;
  // Held from the first pipe until our copies of the child's ends are closed.
  std::unique_lock starting(InheritingStartLock());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    ADD_FAILURE() << "no pipes for TesvarCmd " << Utf8(arguments) << ": error " << GetLastError();
    return result;
  }
  // Both ends were made inheritable; the child must get only its own, so ours are taken out again.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE inRead = nullptr, inWrite = nullptr;
  if (input) {
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) {
      ADD_FAILURE() << "no input pipe for TesvarCmd " << Utf8(arguments) << ": error " << GetLastError();
      return result;
    }
    // If the child inherited the writing end, it would keep its own input open and wait for more
    // for ever.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    // Written before the child exists, so the input has to fit in the pipe's buffer; nobody is
    // there yet to empty it. The close after it marks the end of the input.
    WriteFile(inWrite, input->data(), static_cast<DWORD>(input->size()), &written, nullptr);
    CloseHandle(inWrite);
  }
  const HANDLE process = StartCmd(folder, arguments, outWrite, errWrite, 0, inRead);
  // While a writing end is open in this process, the drains would not see the pipes end, even
  // after the child is gone.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (inRead != nullptr) CloseHandle(inRead);
  starting.unlock();
  // Reading begins before the wait for the process: a child with more output than the pipe holds
  // would otherwise stop in its write until the timeout.
  PipeDrain outDrain(outRead, result.out);
  PipeDrain errDrain(errRead, result.err);
  if (process != nullptr) {
    result.finished = WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    // Killed at the timeout; `finished` stays false, which tells this end from a program that
    // returned 99 itself.
    if (!result.finished) TerminateProcess(process, 99);
    WaitForSingleObject(process, 5000);
    GetExitCodeProcess(process, &result.exitCode);
    CloseHandle(process);
  }
  // What it wrote before it ended is in the pipe already. Wine's console
  // host of the child at times keeps the pipe for many seconds more.
  const bool closed = outDrain.Finish(10s) & errDrain.Finish(10s);
  // Both drains were finished by a plain &, not &&, so the second is ended even if the first was
  // given up. From here on neither string changes.
  if (!closed) {
    std::printf("note: TesvarCmd %s had ended, but its output stayed open 10 s more; the read was given up\n",
                Utf8(arguments).c_str());
  }
  // The reading threads used these handles, so they are closed only after both drains are done.
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

void SetEngineerPassword(const StationFolder& folder, const std::string& password) {
  // The password goes in twice, each on its own line.
  const CommandResult set = RunTesvarCmdWithInput(folder, L"engineer set-password", password + "\n" + password + "\n");
  ASSERT_EQ(set.exitCode, 0u) << set.err;
}

void ReleaseProject(const StationFolder& folder, const fs::path& relative, const std::string& password) {
  const CommandResult released =
      RunTesvarCmdWithInput(folder, L"engineer release \"" + (folder.Dir() / relative).wstring() + L"\"", password + "\n");
  ASSERT_EQ(released.exitCode, 0u) << released.err;
}

std::vector<std::string> AuditLinesOf(const StationFolder& folder) {
  const fs::path csv = folder.Dir() / L"audit.csv";
  const CommandResult exported = RunTesvarCmd(folder, L"records audit \"" + csv.wstring() + L"\"");
  EXPECT_EQ(exported.exitCode, 0u) << exported.err;
  std::ifstream in(csv, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The folder with a comma on each side, so that "run1" does not match "run10". Of a row
  // "x,C:\w\run1,y,z" the caller gets "y,z"; rows of other folders are dropped.
  const std::string mark = "," + folder.Dir().string() + ",";
  std::vector<std::string> lines;
  std::istringstream rows(text.str());
  for (std::string row; std::getline(rows, row);) {
    const size_t at = row.find(mark);
    if (at != std::string::npos) lines.push_back(row.substr(at + mark.size()));
  }
  return lines;
}

void ChooseFileInDialog(StationProcess& station, const std::wstring& path) {
  HWND dialog = station.WaitForDialogWith(0x47C);
  ASSERT_NE(dialog, nullptr);
  // The text is sent and so is in place before the click. The click is posted, because handling it
  // may open another window and keep a sent message waiting.
  SendMessageW(GetDlgItem(dialog, 0x47C), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// For programs a test watches or kills while they run. All output goes to NUL, so no pipe can fill
// up and stall them. The caller closes the handle.
HANDLE StartTesvarCmd(const StationFolder& folder, const std::wstring& arguments, DWORD creationFlags) {
  std::lock_guard starting(InheritingStartLock());
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  const HANDLE process = StartCmd(folder, arguments, nul, nul, creationFlags);
  CloseHandle(nul);
  return process;
}

bool SendCtrlC(HANDLE process) {
  // Attaching replaces this process's standard handles with the console's,
  // which freeing it closes: the ones it had are put back.
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  // Read before FreeConsole, while they are still the right ones.
  HANDLE own[3];
  for (int i = 0; i < 3; ++i) own[i] = GetStdHandle(streams[i]);
  // A process can be attached to one console only, so its own is left first.
  FreeConsole();
  bool sent = false;
  if (AttachConsole(GetProcessId(process))) {
    // The event reaches every process of that console, this one among them, so it is told to
    // ignore it. The setting remains after the return.
    SetConsoleCtrlHandler(nullptr, TRUE);
    sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
    FreeConsole();
  }
  // Done also when attaching failed, since the console was left in any case.
  for (int i = 0; i < 3; ++i) SetStdHandle(streams[i], own[i]);
  return sent;
}

HANDLE StartTesvarCmdWritingTo(const StationFolder& folder, const std::wstring& arguments, const fs::path& output) {
  std::lock_guard starting(InheritingStartLock());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Shared for reading, so a test can look at the file while the program still writes. Output and
  // errors go into the same file.
  const HANDLE file = CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const HANDLE process = StartCmd(folder, arguments, file, file);
  CloseHandle(file);
  return process;
}

// A file that cannot be opened gives an empty text.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> CsvLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary mode, so a line ended by CR LF still carries its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The line a,"b,""c""", gives three fields: a, then b,"c" and an empty one. An empty line gives
// one empty field, so a caller can always read the first.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Two quotes inside a quoted field stand for one. This is tested before the single quote,
    // which would close the field.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::wstring WindowTextOf(HWND hwnd) {
  wchar_t buf[2048] = {};
  // WM_GETTEXT is sent because GetWindowText does not read a control of another process. A window
  // that hangs gives an empty text after at most 5 seconds, and the test goes on.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetClassNameW(hwnd, buf, 256);
  return buf;
}

std::vector<HWND> TopLevelWindowsOf(DWORD processId) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        // Hidden windows are left out, so a wait for a window ends only when it is shown.
        if (pid == s->pid && IsWindowVisible(hwnd)) s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The text of a message box is the control with this id, by which WaitForMessageBox also knows
// one.
std::wstring MessageBoxPage::Text() const { return WindowTextOf(GetDlgItem(hwnd, 0xFFFF)); }
std::wstring MessageBoxPage::ButtonText(int id) const { return WindowTextOf(GetDlgItem(hwnd, id)); }
// Returns before the button has done its work; callers wait for what follows from it.
void MessageBoxPage::Press(int id) const { PostMessageW(GetDlgItem(hwnd, id), BM_CLICK, 0, 0); }

StationProcess::StationProcess(const StationFolder& folder) {
  process_ = Launch(folder.Exe(), folder.Dir(), &processId_);
}

StationProcess::StationProcess(const StationFolder& folder, const wchar_t* program, const std::wstring& arguments) {
  process_ = Launch(folder.Dir() / program, folder.Dir(), &processId_, arguments);
}

// Ends a station the test left running and waits until it is gone, so that its files are free when
// the folder is made again.
StationProcess::~StationProcess() {
  if (process_ == nullptr) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

HWND StationProcess::WaitForMainWindow(std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  WaitFor(
      [&] {
        for (HWND w : TopLevelWindowsOf(processId_)) {
          // A dialog with a control 1000 is taken for the main window; the searches for other
          // dialogs leave out windows that have it.
          if (ClassOf(w) == L"#32770" && GetDlgItem(w, 1000) != nullptr) found = w;
        }
        return found != nullptr;
      },
      timeout);
  // A check that finds no window then says what the station did instead.
  if (found == nullptr) ADD_FAILURE() << "no main window within " << timeout.count() << " ms: " << Describe();
  // Null has already been reported as a failure here, so a caller needs to check it only to stop.
  return found;
}

// Meant for a failure text: hidden windows are listed too, and the debugger that collects the
// threads alone may take 30 seconds.
std::string StationProcess::Describe() const {
  if (process_ == nullptr) return "the station did not start";
  DWORD code = 0;
  if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code)) {
    return "the station ended with exit code " + std::to_string(code);
  }
  struct Search {
    DWORD pid;
    std::string text;
  } search{processId_, "the station runs; its windows:"};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != s->pid) return TRUE;
        s->text += " [" + Utf8(ClassOf(hwnd)) + (IsWindowVisible(hwnd) ? "" : ", hidden") + "] \"" +
                   Utf8(WindowTextOf(hwnd)) + "\"";
        // Goes through the direct children only; the static texts among them tell what a box says.
        for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
          if (ClassOf(child) == L"Static" && !WindowTextOf(child).empty()) {
            s->text += " \"" + Utf8(WindowTextOf(child)) + "\"";
          }
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.text + "; its threads:" + ThreadBacktraces(processId_);
}

// Null after the timeout, with no failure added: the caller decides what a missing dialog means.
HWND StationProcess::WaitForDialogWith(int id, std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  WaitFor(
      [&] {
        for (HWND w : TopLevelWindowsOf(processId_)) {
          if (ClassOf(w) == L"#32770" && GetDlgItem(w, id) != nullptr && GetDlgItem(w, 1000) == nullptr) found = w;
        }
        return found != nullptr;
      },
      timeout);
  return found;
}

// Looks once and does not wait.
bool StationProcess::HasMainWindow() const {
  for (HWND w : TopLevelWindowsOf(processId_)) {
    if (ClassOf(w) == L"#32770" && GetDlgItem(w, 1000) != nullptr) return true;
  }
  return false;
}

std::optional<MessageBoxPage> StationProcess::WaitForMessageBox(std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  WaitFor(
      [&] {
        for (HWND w : TopLevelWindowsOf(processId_)) {
          if (ClassOf(w) == L"#32770" && GetDlgItem(w, 0xFFFF) != nullptr && GetDlgItem(w, 1000) == nullptr) {
            found = w;
          }
        }
        return found != nullptr;
      },
      timeout);
  if (found == nullptr) return std::nullopt;
  return MessageBoxPage{found};
}

bool StationProcess::WaitForExit(std::chrono::milliseconds timeout) {
  // Asks the process without waiting and leaves the waiting to WaitFor, so that messages are still
  // handled.
  return WaitFor([&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, timeout);
}

DWORD StationProcess::ExitCode() const {
  // STILL_ACTIVE while the process runs, so the code is of use only after WaitForExit gave true.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

HelperProcess::HelperProcess(const fs::path& exe) { process_ = Launch(exe, fs::path(), nullptr); }

HelperProcess::~HelperProcess() {
  if (process_ == nullptr) return;
  // A helper is ended without a wait and may be closing for a moment after this.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 0);
  CloseHandle(process_);
}

bool HelperProcess::Running() const {
  // A helper that never started counts as not running, and WaitForExit is then true at once.
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool HelperProcess::WaitForExit(std::chrono::milliseconds timeout) {
  return WaitFor([&] { return !Running(); }, timeout);
}

// Posted with a zero notification code, as a menu item sends it.
void MainWindowPage::Command(int id) const { PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
void MainWindowPage::Click(int id) const { PostMessageW(GetDlgItem(hwnd_, id), BM_CLICK, 0, 0); }
void MainWindowPage::Close() const { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void MainWindowPage::Type(int id, const std::wstring& text) const {
  HWND edit = GetDlgItem(hwnd_, id);
  // Selects all, deletes it with a backspace and types the text letter by letter, so the edit
  // control sees it as typed. Posted messages keep their order. The backspace makes an empty text
  // clear the field as well.
  PostMessageW(edit, EM_SETSEL, 0, -1);
  PostMessageW(edit, WM_CHAR, VK_BACK, 0);
  for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 0);
}

bool MainWindowPage::WaitForItemText(int id, const std::wstring& text, std::chrono::milliseconds timeout) const {
  return WaitFor([&] { return ItemText(id) == text; }, timeout);
}

bool MainWindowPage::WaitForEnabled(int id, std::chrono::milliseconds timeout) const {
  return WaitFor([&] { return ItemEnabled(id); }, timeout);
}

void MainWindowPage::FocusItem(int id) const {
  // TRUE says that the first parameter is a window. The dialog moves the focus itself, which this
  // process could not do with SetFocus.
  PostMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd_, id)), TRUE);
}

void MainWindowPage::ClickEmptyArea() const {
  // The position is in the window's own coordinates, and the message goes to the window itself,
  // not to a control.
  PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

void MainWindowPage::SelectComboItem(int id, int index) const {
  HWND combo = GetDlgItem(hwnd_, id);
  // Choosing an item by message sends no notification, so the dialog is told separately, and after
  // the choice, so that its handler finds the new item.
  PostMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Handles both ends of a close: with nothing to save the station just ends, otherwise the prompt
// gets the given button. True when the station has ended.
bool CloseAnsweringSavePrompt(StationProcess& station, const MainWindowPage& window, int button) {
  window.Close();
  std::optional<MessageBoxPage> prompt;
  bool ended = false;
  WaitFor([&] {
    // Both are asked with no timeout, so each turn looks once for either outcome. The end is asked
    // first, as an ended station shows no prompt.
    ended = station.WaitForExit(0ms);
    if (!ended) prompt = station.WaitForMessageBox(0ms);
    return ended || prompt.has_value();
  });
  if (prompt) prompt->Press(button);
  return station.WaitForExit();
}

MainWindowPage WaitUntilReady(StationProcess& station, std::chrono::milliseconds timeout) {
  const MainWindowPage page(station.WaitForMainWindow(timeout));
  // The station counts as ready when the programming button is enabled. The timeout applies to
  // each of the two waits, so both together can take twice as long. A page without a window means
  // not ready.
  if (page.Hwnd() == nullptr || !page.WaitForEnabled(IDC_PROGRAM_AND_LOCK, timeout)) return MainWindowPage(nullptr);
  return page;
}

// A line is a row of key=value fields parted by blanks, with %XX for a character in a value:
// "type=chip name=A%20B" gives name "A B". A log that is not there yet gives an empty list, so
// WaitForChipLog can start before the first chip.
std::vector<LogFields> ReadChipLog(const StationFolder& folder, const std::string& type) {
  std::ifstream in(folder.Dir() / L"ZSystem" / L"SimChipLog.txt", std::ios::binary);
  std::vector<LogFields> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LogFields fields;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(' ', pos);
      if (end == std::string::npos) end = line.size();
      const std::string field = line.substr(pos, end - pos);
      const size_t eq = field.find('=');
      if (eq != std::string::npos) {
        std::string value;
        const std::string raw = field.substr(eq + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
          // Two characters must follow the percent sign: "%20" is decoded, a "%2" at the end stays
          // as it is.
          if (raw[i] == '%' && i + 2 < raw.size() + 0 && i + 2 <= raw.size() - 1) {
            value.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
            i += 2;
          } else {
            value.push_back(raw[i]);
          }
        }
        fields[field.substr(0, eq)] = value;
      }
      pos = end + 1;
    }
    // A line without a type has an empty one here.
    if (fields["type"] == type) lines.push_back(fields);
  }
  return lines;
}

bool WaitForChipLog(const StationFolder& folder, const std::string& type, size_t count,
                    std::chrono::milliseconds timeout) {
  // Counts the whole log and not only what came after the call; a folder used before needs the
  // earlier lines added to `count`.
  return WaitFor([&] { return ReadChipLog(folder, type).size() >= count; }, timeout);
}

void TriggerSimEvent(const StationFolder& folder, const wchar_t* name) {
  const std::wstring event = sim::TriggerEventName((folder.Dir() / L"ZSystem").wstring(), name);
  // A manual-reset event stays set after a program has seen it, until ClearTriggers resets it. If
  // the simulator made it already, this opens the same one.
  const HANDLE trigger = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
  ASSERT_NE(trigger, nullptr) << "trigger " << Utf8(name) << ": error " << GetLastError();
  SetEvent(trigger);
  // The list owns the handle from here on.
  SetTriggers().emplace_back(folder.Dir(), trigger);
}

namespace {

// Loads the probe in the station. Under Wine a remote thread is made by the
// target process itself, and the call has been seen to wait for ever on a
// station that ended meanwhile; so it is a bounded call, which owns what it
// uses and frees it only if it ever returns.
bool LoadProbeInto(DWORD processId, const std::wstring& probe) {
  // Makes the station load a library by running LoadLibraryW in a thread of its process. The
  // process handle passes to the bounded call, which closes it.
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) return false;
  bool loaded = false;
  // Handle and path are captured by value: after 20 seconds this function returns, while the call
  // may go on with them.
  return records::CallThread().Run<bool>(std::chrono::seconds(20), [process, probe] {
    const size_t bytes = (probe.size() + 1) * sizeof(wchar_t);
    // The new thread reads the path in the station's own memory, so it has to be copied there.
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    WriteProcessMemory(process, remote, probe.c_str(), bytes, nullptr);
    // kernel32 stands at the same address in every process of the prefix.
    auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    // LoadLibraryW takes one pointer, as a thread's start function does, so it can serve as one
    // with the path as its argument.
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, loadLibrary, remote, 0, nullptr);
    if (thread != nullptr) {
      WaitForSingleObject(thread, 10000);
      CloseHandle(thread);
    }
    // Freed after the wait, because the thread reads the path from it.
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return true;
  }, loaded);
}

// One dump of the menu; `late` tells that some popup went unanswered.
std::vector<MenuItem> ReadMainMenuOnce(const StationProcess& station, bool& late) {
  late = false;
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const fs::path dump = fs::path(dir) / (L"tesvar_menu_" + std::to_wstring(station.Id()) + L".txt");
  std::error_code ec;
  // Removed before the probe is loaded, so that the file the wait below finds is not that of an
  // earlier read.
  fs::remove(dump, ec);
  if (!LoadProbeInto(station.Id(), HelperExe(L"menu_probe.dll").wstring())) {
    ADD_FAILURE() << "the station did not load the menu probe: " << station.Describe();
    return {};
  }

  std::vector<MenuItem> items;
  if (!WaitFor([&] { return fs::exists(dump); }, 10s)) return items;
  std::ifstream in(dump, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The dump is UTF-16 without conversion, two bytes a character.
  std::wstring content(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find(L'\n', start);
    if (end == std::wstring::npos) end = content.size();
    const std::wstring line = content.substr(start, end - start);
    const size_t tab1 = line.find(L'\t');
    const size_t tab2 = tab1 == std::wstring::npos ? tab1 : line.find(L'\t', tab1 + 1);
    if (line == L"late") {
      late = true;
    } else if (tab2 != std::wstring::npos) {
      // A line holds the path, a flag and the text with tabs between: only "1" makes the flag
      // true. Lines with fewer than two tabs are passed over.
      items.push_back({line.substr(0, tab1), line[tab1 + 1] == L'1', line.substr(tab2 + 1)});
    }
    start = end + 1;
  }
  fs::remove(dump, ec);
  return items;
}

}  // namespace

std::vector<MenuItem> ReadMainMenu(const StationProcess& station) {
  // A window busy at that moment leaves marks it sets only on opening stale.
  bool late = true;
  std::vector<MenuItem> items;
  // A dump with a late popup is read again until one has none. After 20 seconds no new read begins
  // and the last one is returned, late or not.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (late && std::chrono::steady_clock::now() < deadline) items = ReadMainMenuOnce(station, late);
  return items;
}

std::wstring MenuText(const std::vector<MenuItem>& menu, const std::wstring& path) {
  for (const MenuItem& item : menu) {
    if (item.path == path) return item.text;
  }
  // A text no menu has, so that a failed comparison shows which path was missing.
  return L"<no item " + path + L">";
}

bool SaveScreenshot(HWND hwnd, const std::string& name) {
  // Painting reaches the X server asynchronously; the picture is for a
  // person, so give the last repaint a moment (no test outcome depends on it).
  WaitFor([] { return false; }, 400ms);
  // The window and whatever else its process shows (balloons, boxes).
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // The rectangle grows to take in each visible window of the process. The picture is cut from the
  // screen, so it shows whatever lies on top there.
  for (HWND other : TopLevelWindowsOf(pid)) {
    RECT o;
    if (GetWindowRect(other, &o)) UnionRect(&r, &r, &o);
  }
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A positive height stores the rows from the bottom up, the order a BMP file has, so the bits
  // can be written as they are.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may still hold back drawing; it must be done before the bits are read directly.
  GdiFlush();
  // A bitmap cannot be deleted while it is selected into a device context.
  SelectObject(mem, old);
  // Rows of a BMP are padded to a multiple of 4 bytes: 101 pixels take 303 bytes and are stored as
  // 304.
  const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
  const DWORD imageSize = stride * static_cast<DWORD>(h);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // With 24 bits a pixel there is no colour table, so the pixels follow the two headers, at byte
  // 14 + 40 = 54.
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + imageSize;
  std::error_code ec;
  fs::create_directories(ScreenshotDir(), ec);
  std::ofstream out(ScreenshotDir() / (name + ".bmp"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&fh), sizeof fh);
  out.write(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
  out.write(static_cast<const char*>(bits), imageSize);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // False as well when the file could not be opened, since the writes then did nothing.
  return out.good();
}

}  // namespace tesvar::e2e
