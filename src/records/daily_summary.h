#pragma once
// Per-day figures of the records, for a summary that a front end formats.
// Days are the operator's local days.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/local_days.h"
#include "records/record.h"
#include "records/record_store.h"

namespace tesvar::records {

struct DaySummary {
  std::string day;  // "YYYY-MM-DD"
  uint64_t ok = 0;
  uint64_t failed = 0;
  uint64_t unknown = 0;                // attempts that never got their outcome
  std::optional<uint64_t> firstSerial;  // of the day's first and last ok chips
  std::optional<uint64_t> lastSerial;
};

// Adds records in time order; a day ends where the next begins.
class DailySummaryBuilder {
 public:
  explicit DailySummaryBuilder(LocalMidnightUtc midnight) : midnight_(std::move(midnight)) {}
  void Add(const Record& record);
  const std::vector<DaySummary>& Days() const { return days_; }

 private:
  LocalMidnightUtc midnight_;
  LocalDaySpan span_;  // of the last day, so that the zone is asked once a day
  std::vector<DaySummary> days_;
};

// The summary of every day from fromUtc on ("" for all).
StoreStatus SummariseDays(RecordStore& store, const std::string& fromUtc, const LocalMidnightUtc& midnight,
                          std::vector<DaySummary>& days);

}  // namespace tesvar::records
