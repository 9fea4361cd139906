#pragma once
// Records for the tests of the records layer.
#include <string>

#include "records/record.h"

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

}  // namespace tesvar::records
