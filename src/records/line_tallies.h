#pragma once
// What the line's dashboard and lot report ask the records, answered by the
// database from its indexes rather than by reading every record.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "records/record.h"

namespace tesvar::records {

// One writer of one station: a gang station has a site per writer, a
// station of one writer a single one.
struct SiteKey {
  std::string computer;
  std::string stationId;
  std::string writerIdentity;
  auto operator<=>(const SiteKey&) const = default;
};

// The latest record of a site.
struct SiteLatest {
  SiteKey site;
  std::string writerName;
  std::string writerPort;
  std::string timeUtc;
  uint64_t code = 0;
  std::string serialText;
  RunResult result = RunResult::Unknown;
  std::string version;      // the station's, when it recorded that chip
  std::string fingerprint;  // of the product it programmed
  bool handlerDriven = false;  // an automated handler's cycle programmed it
};

// Records of a site with one result whose time lies in span `span`: from
// bounds[span] up to, not including, bounds[span + 1].
struct SiteCount {
  SiteKey site;
  size_t span = 0;
  RunResult result = RunResult::Unknown;
  uint64_t count = 0;
};

struct FailureTally {
  uint32_t error = 0;
  std::string message;
  uint64_t count = 0;
};

// A serial number is used once a record programmed it (ok, or an attempt
// that never got its outcome); a gap was attempted and never programmed.
struct SerialTally {
  uint64_t code = 0;
  bool decimal = false;  // as the operator typed the code's latest serial
  uint64_t lowest = 0;   // of the serial numbers used
  uint64_t highest = 0;
  uint64_t used = 0;
  uint64_t gapCount = 0;
  std::vector<uint64_t> gaps;  // the lowest ones, as many as asked
};

// The folder a station's audit trail last named.
struct StationFolder {
  std::string computer;
  std::string stationId;
  std::string folder;
};

}  // namespace tesvar::records
