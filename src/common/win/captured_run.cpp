/*
 * Starts a child process with its output and error streams joined in one pipe, and collects the
 * bytes on a second thread while the calling thread waits for the process. When the time is up the
 * child is terminated, and what it wrote until then is still returned.
 */
#include "common/win/captured_run.h"

#include <thread>

namespace tesvar {

CapturedRun RunCaptured(const Text& program, const Text& arguments, DWORD limitMs) {
  CapturedRun run;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return run;
  // The pipe was created with both ends inheritable; this takes it back for the read end, which
  // stays in this process.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = nullptr;
  // The program's own path in quotes: a folder with blanks stays one word.
  std::wstring commandLine = L"\"" + std::wstring(program.begin(), program.end()) + L"\" " +
                             std::wstring(arguments.begin(), arguments.end());
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the string's own writable buffer.
  run.started = CreateProcessW(reinterpret_cast<const wchar_t*>(program.c_str()), commandLine.data(), nullptr,
                               nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != FALSE;
  // Only the child holds the write end now: its end closes the pipe.
  CloseHandle(writeEnd);
  if (!run.started) {
    CloseHandle(readEnd);
    return run;
  }
  // Reading has to run beside the wait: a child that fills the pipe would block on its write and
  // never end by itself.
  std::thread reader([&run, readEnd] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) run.out.append(buffer, got);
  });
  run.finished = WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0;
  if (!run.finished) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only starts the ending; after this wait the exit code is final.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // A terminated child reports 1, the same as a program that returns 1; only finished tells them
  // apart.
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  // The reader fills run.out, so it must have ended before run is returned.
  reader.join();
  CloseHandle(readEnd);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace tesvar
