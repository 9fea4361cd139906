#pragma once
// What the line's dashboard shows, read from the records: a tile per
// station, the chips per hour of the last day, the failures and the serial
// numbers used. It only reads the store.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"

namespace tesvar::dashboard {

// A chip within this time: running; none for longer: idle, then stopped.
inline constexpr std::chrono::minutes kIdleAfter{2};
inline constexpr std::chrono::minutes kStoppedAfter{60};
inline constexpr int kChartHours = 24;
// The gaps listed per code; the count covers them all.
inline constexpr size_t kListedGaps = 20;
// The audit trail's latest events on the page; the export holds them all.
inline constexpr size_t kListedAuditEvents = 50;

enum class StationState { Running, Idle, Stopped };

struct HourCount {
  uint64_t good = 0;
  uint64_t failed = 0;
};

struct LastChip {
  std::string timeUtc;
  uint64_t code = 0;
  std::string serialText;
  records::RunResult result = records::RunResult::Unknown;
};

// A tile is one writer of one station (a computer and an installation, its
// station id): a gang station has a tile per site. The folder comes from the
// station's audit trail; a station that never wrote one has none.
struct StationFigures {
  std::string computer;
  std::string stationId;
  std::string folder;
  std::string writerIdentity;
  std::string writerName;  // of the site's latest record
  std::string writerPort;
  std::string version;      // of the station, at its latest chip
  std::string fingerprint;  // of the product of its latest chip
  bool handlerDriven = false;  // an automated handler's cycle made its latest chip
  StationState state = StationState::Stopped;
  std::optional<LastChip> lastChip;
  uint64_t good = 0;     // since the start of the day
  uint64_t failed = 0;
  uint64_t unknown = 0;
  uint64_t chipsLastHour = 0;  // good and failed in the hour up to now
  std::vector<HourCount> hours;  // kChartHours, oldest first
};

struct FailureCount {
  uint32_t error = 0;
  std::string message;
  uint64_t count = 0;
};

struct WriterCount {
  std::string identity;
  std::string name;
  uint64_t failed = 0;
  uint64_t total = 0;  // good and failed
};

// A serial number is used once a record programmed it (ok, or an attempt
// that never got its outcome); a gap was attempted and never programmed.
struct SerialFigures {
  uint64_t code = 0;
  bool decimal = false;  // as the operator typed the code's latest serial
  uint64_t lowest = 0;   // of the serial numbers used: a lot's range
  uint64_t highest = 0;
  uint64_t used = 0;     // distinct serial numbers
  uint64_t gapCount = 0;
  std::vector<uint64_t> gaps;  // the lowest kListedGaps
};

struct LineFigures {
  std::string nowUtc;
  std::string dayStartUtc;
  std::vector<StationFigures> stations;  // by computer, folder, writer's port
  std::vector<std::string> hourStartsUtc;  // kChartHours, oldest first
  std::vector<HourCount> lineHours;
  std::vector<FailureCount> failures;  // since the start of the day, most first
  std::vector<WriterCount> writers;    // since the start of the day, most failed first
  std::vector<SerialFigures> serials;  // by code
  std::vector<records::AuditEvent> audit;  // the latest, newest first
};

// `dayStartUtc` is when the operator's day began, as a UtcTimestampText.
records::StoreStatus ReadLineFigures(records::RecordStore& store, std::chrono::system_clock::time_point now,
                                     const std::string& dayStartUtc, LineFigures& figures);

// Yield in tenths of a percent of good and failed chips; none without either.
std::optional<uint32_t> YieldPermille(uint64_t good, uint64_t failed);

}  // namespace tesvar::dashboard
