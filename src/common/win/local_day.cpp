#include "common/win/local_day.h"

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "common/utc_time.h"

namespace tesvar {

namespace {

std::chrono::system_clock::time_point FromFileTime(const FILETIME& time) {
  // FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970.
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Ten ticks make a microsecond; 116444736000000000 ticks come out as exactly the 1970 epoch.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(ticks / 10)) -
      std::chrono::seconds(11644473600LL));
}

}  // namespace

std::string LocalDayStartUtc(const std::string& day) {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  if (!day.empty()) {
    if (!IsDayText(day)) return day;
    local.wYear = static_cast<WORD>(std::stoi(day.substr(0, 4)));
    local.wMonth = static_cast<WORD>(std::stoi(day.substr(5, 2)));
    local.wDay = static_cast<WORD>(std::stoi(day.substr(8, 2)));
  }
  local.wHour = local.wMinute = local.wSecond = local.wMilliseconds = 0;
  local.wDayOfWeek = 0;
  SYSTEMTIME utc{};
  FILETIME file{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &file)) {
    return day.empty() ? UtcTimestampText(std::chrono::system_clock::now()).substr(0, 10) : day;
  }
  return UtcTimestampText(FromFileTime(file));
}

}  // namespace tesvar
