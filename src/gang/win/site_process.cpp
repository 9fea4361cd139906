/*
 * Runs one worker process per site and gathers what the workers print into one queue. Launch makes
 * the pipes, starts the worker, sends the hello when an approval is given and only then starts the
 * reader thread; later commands go down the input pipe through Send. ReadLines pushes each whole
 * line and, when the pipe ends, a last entry with closed set. The queue must outlive every
 * SiteProcess launched on it, since the reader thread holds a bare pointer to it until the
 * destructor joins it.
 */
#include "gang/win/site_process.h"

#include <vector>

#include "gang/site_protocol.h"
#include "gang/win/site_proof.h"
#include "common/win/win_text.h"

namespace tesvar::gang {
namespace {

constexpr char16_t kWorkerFile[] = u"TesvarCmd.exe";

// A handle of ours the child may inherit; empty on failure.
HANDLE InheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// ReadFile returns pieces of any size, so bytes wait in pending until a newline completes them:
// "ab" and then "c\nd" push "abc" and keep "d". A piece still without its newline when the pipe
// ends is dropped.
void ReadLines(HANDLE fromChild, size_t site, SiteLineQueue* queue) {
  std::string pending;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(fromChild, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      queue->Push(SiteLine{site, false, pending.substr(0, end)});
    }
  }
  CloseHandle(fromChild);
  queue->Push(SiteLine{site, true, {}});
}

}  // namespace

void SiteLineQueue::Push(SiteLine line) {
  HWND window;
  UINT message;
  {
    // Window and message are copied under the lock, so that WakeWindow cannot change them halfway;
    // notifying and posting happen after it is released.
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(std::move(line));
    window = window_;
    message = message_;
  }
  ready_.notify_one();
  if (window != nullptr) PostMessageW(window, message, 0, 0);
}

void SiteLineQueue::WakeWindow(HWND window, UINT message) {
  std::lock_guard<std::mutex> hold(mutex_);
  window_ = window;
  message_ = message;
}

bool SiteLineQueue::Pop(SiteLine& line, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!ready_.wait_for(hold, wait, [this] { return !lines_.empty(); })) return false;
  line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

Text SiteProcess::WorkerProgram() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  Text program = wnd::FromW(path, n < MAX_PATH ? n : MAX_PATH - 1);
  const size_t slash = program.find_last_of(u"\\/");
  program.resize(slash == Text::npos ? 0 : slash + 1);
  return program + kWorkerFile;
}

SiteProcess::~SiteProcess() {
  // The join can finish only once ReadFile returns, and that takes the end of the worker, which
  // holds the other end of the output pipe.
  toChild_.Reset();
  // A worker that no longer answers would hold its output open for ever.
  Terminate();
  if (reader_.joinable()) reader_.join();
}

bool SiteProcess::Launch(const Text& arguments, size_t site, SiteLineQueue& queue, const SiteApproval* approval) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE childIn = nullptr, toChild = nullptr, fromChild = nullptr, childOut = nullptr;
  if (!CreatePipe(&childIn, &toChild, &inherit, 0)) return false;
  if (!CreatePipe(&fromChild, &childOut, &inherit, 0)) {
    CloseHandle(childIn);
    CloseHandle(toChild);
    return false;
  }
  // Our ends stay ours: a child holding one would keep the other's pipe open.
  SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
  const HANDLE childErr = InheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn;
  startup.hStdOutput = childOut;
  startup.hStdError = childErr;
  // CreateProcessW may write into its command line, so it gets a buffer of our own; the quotes
  // keep a program path with spaces in one piece.
  std::wstring commandLine = L"\"" + std::wstring(wnd::W(WorkerProgram())) + L"\" " + std::wstring(wnd::W(arguments));
  PROCESS_INFORMATION info{};
  // Its own process group: Ctrl+C reaches the gang, which lets the site
  // finish its chip. A window's workers would each open a console of their own.
  const DWORD noConsole = GetConsoleCP() == 0 ? CREATE_NO_WINDOW : 0;
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_PROCESS_GROUP | noConsole, nullptr, nullptr, &startup, &info);
  // The worker now has its own copies. Keeping childOut open here would stop ReadLines from ever
  // seeing the end of the output.
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (childErr != nullptr) CloseHandle(childErr);
  if (!started) {
    CloseHandle(toChild);
    CloseHandle(fromChild);
    return false;
  }
  CloseHandle(info.hThread);
  process_.Reset(info.hProcess);
  toChild_.Reset(toChild);
  // The hello comes before any command: a site programs nothing without it.
  if (approval != nullptr) {
    // The reader thread is not running yet, so this failure path still owns fromChild and closes
    // it; afterwards ReadLines does.
    const std::optional<std::string> hello = ProveToWorker(process_.Get(), *approval);
    if (!hello || !Send(*hello + "\n")) {
      Terminate();
      toChild_.Reset();
      CloseHandle(fromChild);
      return false;
    }
  }
  reader_ = std::thread(ReadLines, fromChild, site, &queue);
  return true;
}

bool SiteProcess::StartChip() { return Send(ChipCommandLine(cycle_) + "\n"); }

void SiteProcess::Finish() {
  Send(std::string(kStopCommand) + "\n");
  toChild_.Reset();
}

void SiteProcess::AnswerFirmware(bool update) {
  Send(std::string(update ? kFirmwareYesCommand : kFirmwareNoCommand) + "\n");
}

// STILL_ACTIVE stands both for a wait that ran out and for a process never launched.
DWORD SiteProcess::WaitForExit(DWORD ms) {
  if (!process_) return STILL_ACTIVE;
  WaitForSingleObject(process_.Get(), ms);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

void SiteProcess::Terminate() {
  if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.Get(), 1);
}

bool SiteProcess::Send(const std::string& line) {
  if (!toChild_) return false;
  DWORD written = 0;
  // A short write counts as a failure, since the worker would have got only part of a command.
  return WriteFile(toChild_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

}  // namespace tesvar::gang
