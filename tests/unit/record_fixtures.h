#pragma once
// Records for the tests of the records layer.
#include <chrono>
#include <string>

#include "records/local_days.h"
#include "records/record.h"
#include "common/utc_time.h"

namespace tesvar::records {

inline Attempt MakeAttempt(uint64_t code, uint64_t serial, std::string timeUtc = "2024-05-01T08:00:00.000Z") {
  Attempt a;
  a.timeUtc = std::move(timeUtc);
  a.computer = "BENCH-3";
  a.user = "operator";
  a.version = "1.0.0";
  a.project = "C:\\Projects\\line.wqf";
  a.mcu = "QN47M2208";
  a.package = "QFN32";
  a.writerName = "Writer A";
  a.writerKind = 512;
  a.writerPort = "USB1";
  a.writerIdentity = "0123456789ABCDEF0123456789ABCDEF01234567";
  a.code = code;
  a.serial = serial;
  a.serialText = std::to_string(serial);
  a.serialFormat = 1;
  a.stationId = "5e1f0c3a9b7d42e68a0f1c2d3e4b5a69";
  return a;
}

inline Outcome OkOutcome() { return Outcome{true, 0, "", true, 850}; }
inline Outcome FailedOutcome() { return Outcome{false, 0x12014, "Chip not found", false, 120}; }

// A time zone `offsetMinutes` ahead of UTC; when `changeDay` is given, its
// clocks change during that day to `laterOffsetMinutes`, as for summer time.
inline LocalMidnightUtc Zone(int offsetMinutes, std::string changeDay = "", int laterOffsetMinutes = 0) {
  return [=](const std::string& dayText) {
    using namespace std::chrono;
    const auto number = [&](size_t at, size_t count) { return std::stoi(dayText.substr(at, count)); };
    const sys_days midnight{year{number(0, 4)} / month{static_cast<unsigned>(number(5, 2))} /
                            day{static_cast<unsigned>(number(8, 2))}};
    const bool later = !changeDay.empty() && dayText > changeDay;
    return UtcTimestampText(midnight - minutes(later ? laterOffsetMinutes : offsetMinutes));
  };
}

}  // namespace tesvar::records
