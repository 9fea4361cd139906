/*
 * Folds a time-ordered walk over the records into one summary per local day that has records. The
 * builder keeps the last day's UTC span and looks up a new one only when a record falls outside
 * it.
 */
#include "records/daily_summary.h"

namespace tesvar::records {

void DailySummaryBuilder::Add(const Record& record) {
  const std::string& time = record.attempt.timeUtc;
  if (days_.empty() || time < span_.fromUtc || time >= span_.toUtc) {
    span_ = LocalDayHolding(time, midnight_);
    if (days_.empty() || days_.back().day != span_.day) {
      days_.emplace_back();
      days_.back().day = span_.day;
    }
  }
  DaySummary& summary = days_.back();
  switch (record.Result()) {
    case RunResult::Ok:
      ++summary.ok;
      // Set once per day; being optional, it tells a first serial of 0 from no ok chip yet.
      if (!summary.firstSerial) summary.firstSerial = record.attempt.serial;
      summary.lastSerial = record.attempt.serial;
      break;
    case RunResult::Failed:
      ++summary.failed;
      break;
    case RunResult::Unknown:
      ++summary.unknown;
      break;
  }
}

StoreStatus SummariseDays(RecordStore& store, const std::string& fromUtc, const LocalMidnightUtc& midnight,
                          std::vector<DaySummary>& days) {
  DailySummaryBuilder builder(midnight);
  StoreStatus status = store.ForEachRecord(fromUtc, [&](const Record& record) {
    builder.Add(record);
    return true;
  });
  // On failure the caller's list stays untouched rather than holding part of the days.
  if (status.Ok()) days = builder.Days();
  return status;
}

}  // namespace tesvar::records
