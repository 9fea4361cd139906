#pragma once
// Stopping every thread of a process, as a debugger or a stalled machine
// stops it, and letting it go on.
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace tesvar::e2e {

// The processes of `exe` whose parent is `parent`.
inline std::vector<DWORD> ChildrenOf(DWORD parent, const wchar_t* exe) {
  std::vector<DWORD> children;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, exe) == 0) {
      children.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return children;
}

// The stopped threads; Thaw lets them go on.
inline std::vector<HANDLE> Freeze(DWORD process) {
  std::vector<HANDLE> threads;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != process) continue;
    const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    SuspendThread(thread);
    threads.push_back(thread);
  }
  CloseHandle(snapshot);
  return threads;
}

inline void Thaw(std::vector<HANDLE>& threads) {
  for (const HANDLE thread : threads) {
    ResumeThread(thread);
    CloseHandle(thread);
  }
  threads.clear();
}

}  // namespace tesvar::e2e
