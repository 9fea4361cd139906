/*
 * Adds up a time-ordered run of records into one lot's totals, sites, failure causes and serial
 * ranges. ReadLotFigures hands the records from the filter's start to LotTally::Add, whose return
 * value steers the read, and Finish then turns the sets and maps gathered on the way into the
 * sorted lists of LotFigures. The tally carries state from call to call, so records must come
 * oldest first, and Finish is called once, last.
 */
#include "dashboard/lot_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tesvar::dashboard {

namespace {

using records::Record;
using records::RunResult;

// Milliseconds since the epoch of a UtcTimestampText, none for other text.
std::optional<int64_t> EpochMs(const std::string& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (t.size() < 24 || std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d", &y, &mo, &d, &h, &mi, &s, &ms) != 7) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const sys_days day = year{y} / month{static_cast<unsigned>(mo)} / d;
  // 1970-01-02T00:01:00.500Z gives 86400000 + 60000 + 500 = 86460500.
  return duration_cast<milliseconds>(day.time_since_epoch()).count() + ((h * 60 + mi) * 60 + s) * 1000LL + ms;
}

}  // namespace

// The start belongs to the span and the end does not, so a record at midnight falls into one day
// only. Times compare as text, which follows time order because the fields are of fixed width,
// from year down to millisecond. An empty toUtc sets no end.
bool InLot(const LotFilter& filter, const Record& r) {
  const records::Attempt& a = r.attempt;
  return a.timeUtc >= filter.fromUtc && (filter.toUtc.empty() || a.timeUtc < filter.toUtc) &&
         (filter.project.empty() || a.project == filter.project) && (!filter.code || a.code == *filter.code);
}

LotTally::LotTally(const LotFilter& filter) { f_.filter = filter; }

bool LotTally::Add(const Record& r) {
  const records::Attempt& a = r.attempt;
  if (!f_.filter.toUtc.empty() && a.timeUtc >= f_.filter.toUtc) return false;
  // A record of another project or code must return true: false would end the read before the
  // lot's later records.
  if (!InLot(f_.filter, r)) return true;
  if (f_.firstUtc.empty()) f_.firstUtc = a.timeUtc;
  f_.lastUtc = a.timeUtc;
  projects_.insert(a.project);
  versions_.insert(a.version);
  users_.insert(a.user);
  LotSite& site = sites_[{a.computer, a.stationId, a.writerIdentity}];
  site.computer = a.computer;
  site.stationId = a.stationId;
  site.writerIdentity = a.writerIdentity;
  // Later records overwrite the name, so the site keeps its latest one.
  site.writerName = a.writerName;
  const RunResult result = r.Result();
  (result == RunResult::Ok ? f_.good : result == RunResult::Failed ? f_.failed : f_.unknown)++;
  (result == RunResult::Ok ? site.good : result == RunResult::Failed ? site.failed : site.unknown)++;
  if (result == RunResult::Failed) ++failures_[{r.outcome->error, r.outcome->message}];
  auto& [decimal, programmed] = serials_[a.code];
  decimal = a.serialFormat == 1;
  if (result != RunResult::Failed) programmed.Add(a.serial);
  // A lot too large to list keeps none of its chips: the report points to
  // its CSV, which reads them again.
  if (++f_.chipCount <= kListedLotChips) {
    f_.chips.push_back(r);
  } else if (!f_.chips.empty()) {
    // Chip 5001 empties the list; the chips after it only raise chipCount.
    f_.chips = {};
  }
  return true;
}

LotFigures LotTally::Finish() {
  LotFigures f = std::move(f_);
  f.projects.assign(projects_.begin(), projects_.end());
  f.versions.assign(versions_.begin(), versions_.end());
  f.users.assign(users_.begin(), users_.end());
  for (auto& [key, site] : sites_) f.sites.push_back(std::move(site));
  for (const auto& [cause, count] : failures_) f.failures.push_back(FailureCount{cause.first, cause.second, count});
  // Stable, so causes with equal counts keep the map's order, by error and then message.
  std::stable_sort(f.failures.begin(), f.failures.end(),
                   [](const FailureCount& a, const FailureCount& b) { return a.count > b.count; });
  for (const auto& [code, use] : serials_) {
    const auto& [decimal, programmed] = use;
    // A code whose chips all failed has no range to show.
    if (programmed.Empty()) continue;
    f.serials.push_back(
        LotSerialRange{code, decimal, programmed.Lowest(), programmed.Highest(), programmed.Distinct()});
  }
  return f;
}

records::StoreStatus ReadLotFigures(records::RecordStore& store, const LotFilter& filter, LotFigures& figures) {
  LotTally tally(filter);
  const records::StoreStatus status =
      store.ForEachRecord(filter.fromUtc, [&](const Record& r) { return tally.Add(r); });
  if (!status.Ok()) return status;
  figures = tally.Finish();
  return status;
}

std::optional<double> ChipsPerHour(const LotFigures& f) {
  const std::optional<int64_t> first = EpochMs(f.firstUtc), last = EpochMs(f.lastUtc);
  if (!first || !last || f.good + f.failed == 0) return std::nullopt;
  // A lot of one moment counts as one minute long.
  const double hours = std::max<int64_t>(*last - *first, 60000) / 3600000.0;
  return static_cast<double>(f.good + f.failed) / hours;
}

}  // namespace tesvar::dashboard
