/*
 * Tells a process by its id together with its creation time, because Windows may give the id of an
 * ended process to a new one.
 */
#include "records/win/station_process.h"

#include <windows.h>

namespace tesvar::records {

namespace {

bool StartOf(HANDLE process, uint64_t& start) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  start = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
  return true;
}

}  // namespace

SessionOwner ThisProcessOwner(std::string stationId) {
  uint64_t start = 0;
  StartOf(GetCurrentProcess(), start);
  return SessionOwner{std::move(stationId), GetCurrentProcessId(), start};
}

bool ProcessRuns(uint32_t processId, uint64_t processStart) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  // Only ERROR_INVALID_PARAMETER says that no process has this id; another failure, such as access
  // denied, counts as running.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  uint64_t start = 0;
  const bool known = StartOf(process, start) && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!known) return true;
  // An ended process can still be opened while someone holds a handle to it, so a matching start
  // alone does not prove that it runs.
  return code == STILL_ACTIVE && start == processStart;
}

}  // namespace tesvar::records
