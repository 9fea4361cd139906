/*
 * Gathers a lot's figures in one walk over the store's records, starting at the filter's first
 * moment. The callback drops records outside the filter and tallies the others in sets and maps,
 * which remove duplicates and keep the keys sorted. After the walk these are copied into the
 * vectors of LotFigures, and failures are sorted again by count. Matching records are also kept
 * whole in chips, so memory grows with the lot. The caller's figures change only on success.
 */
#include "dashboard/lot_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

namespace tesvar::dashboard {

namespace {

using records::Record;
using records::RunResult;

// Milliseconds since the epoch of a UtcTimestampText, none for other text.
std::optional<int64_t> EpochMs(const std::string& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // All seven fields must be read, down to the milliseconds, or the text is no timestamp.
  if (t.size() < 24 || std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d", &y, &mo, &d, &h, &mi, &s, &ms) != 7) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const sys_days day = year{y} / month{static_cast<unsigned>(mo)} / d;
  // The time of day is added to the day's start in milliseconds: 01:02:03.004 adds 3723004.
  return duration_cast<milliseconds>(day.time_since_epoch()).count() + ((h * 60 + mi) * 60 + s) * 1000LL + ms;
}

struct SerialUse {
  bool decimal = false;
  std::vector<uint64_t> programmed;
};

}  // namespace

records::StoreStatus ReadLotFigures(records::RecordStore& store, const LotFilter& filter, LotFigures& figures) {
  LotFigures f;
  f.filter = filter;
  std::set<std::string> projects, versions, users;
  std::map<std::tuple<std::string, std::string, std::string>, LotSite> sites;
  std::map<std::pair<uint32_t, std::string>, uint64_t> failures;
  std::map<uint64_t, SerialUse> serials;
  const records::StoreStatus status = store.ForEachRecord(filter.fromUtc, [&](const Record& r) {
    const records::Attempt& a = r.attempt;
    // The upper bound is exclusive, and false ends the walk there. That relies on records coming
    // in time order; the filters below return true so that the walk goes on.
    if (!filter.toUtc.empty() && a.timeUtc >= filter.toUtc) return false;
    if (!filter.project.empty() && a.project != filter.project) return true;
    if (filter.code && a.code != *filter.code) return true;
    // Set after the filters, so the first and last times belong to the lot's own records and not
    // to the span asked for.
    if (f.firstUtc.empty()) f.firstUtc = a.timeUtc;
    f.lastUtc = a.timeUtc;
    projects.insert(a.project);
    versions.insert(a.version);
    users.insert(a.user);
    LotSite& site = sites[{a.computer, a.stationId, a.writerIdentity}];
    site.computer = a.computer;
    site.stationId = a.stationId;
    site.writerIdentity = a.writerIdentity;
    site.writerName = a.writerName;
    const RunResult result = r.Result();
    (result == RunResult::Ok ? f.good : result == RunResult::Failed ? f.failed : f.unknown)++;
    (result == RunResult::Ok ? site.good : result == RunResult::Failed ? site.failed : site.unknown)++;
    // An attempt may have no outcome, so it is read only for a Failed result. The error and its
    // message together form the cause.
    if (result == RunResult::Failed) ++failures[{r.outcome->error, r.outcome->message}];
    SerialUse& use = serials[a.code];
    // Each record overwrites the format, so the code's latest record decides how its whole range
    // is shown.
    use.decimal = a.serialFormat == 1;
    if (result != RunResult::Failed) use.programmed.push_back(a.serial);
    f.chips.push_back(r);
    return true;
  });
  if (!status.Ok()) return status;
  f.projects.assign(projects.begin(), projects.end());
  f.versions.assign(versions.begin(), versions.end());
  f.users.assign(users.begin(), users.end());
  for (auto& [key, site] : sites) f.sites.push_back(std::move(site));
  for (const auto& [cause, count] : failures) f.failures.push_back(FailureCount{cause.first, cause.second, count});
  std::stable_sort(f.failures.begin(), f.failures.end(),
                   [](const FailureCount& a, const FailureCount& b) { return a.count > b.count; });
  for (auto& [code, use] : serials) {
    // A code whose attempts all failed has no range, and front() needs at least one element.
    if (use.programmed.empty()) continue;
    std::sort(use.programmed.begin(), use.programmed.end());
    // std::unique removes only neighbours, hence the sort before it. From 7, 5, 7 it leaves 5 and
    // 7 in front, so distinct is 2, the lowest 5 and the highest 7. What lies behind distinct is
    // not to be read.
    const auto distinct = std::unique(use.programmed.begin(), use.programmed.end()) - use.programmed.begin();
    f.serials.push_back(LotSerialRange{code, use.decimal, use.programmed.front(), use.programmed[distinct - 1],
                                       static_cast<uint64_t>(distinct)});
  }
  figures = std::move(f);
  return status;
}

// Chips without an outcome do not count: 90 good and failed chips over half an hour give 180,
// however many are unknown.
std::optional<double> ChipsPerHour(const LotFigures& f) {
  const std::optional<int64_t> first = EpochMs(f.firstUtc), last = EpochMs(f.lastUtc);
  if (!first || !last || f.good + f.failed == 0) return std::nullopt;
  // A lot of one moment counts as one minute long.
  const double hours = std::max<int64_t>(*last - *first, 60000) / 3600000.0;
  return static_cast<double>(f.good + f.failed) / hours;
}

}  // namespace tesvar::dashboard
