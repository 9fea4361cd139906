/*
 * Collects the dashboard's figures from the record store for one moment. FiguresReader fixes its
 * time bounds once, then runs its queries in turn: Sites makes a tile per site, later steps add
 * counts and folders to those tiles, and Finish moves them into sorted lists. The caller's figures
 * are replaced only when every step succeeded; otherwise the first failing status is returned.
 */
#include "dashboard/line_figures.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "common/utc_time.h"

namespace tesvar::dashboard {

namespace {

using records::RunResult;
using records::SiteKey;
using records::StoreStatus;

// An hour holds two counts, so a result other than Ok, Unknown included, goes to failed.
void AddTo(HourCount& hour, RunResult result, uint64_t count) {
  (result == RunResult::Ok ? hour.good : hour.failed) += count;
}

class FiguresReader {
 public:
  FiguresReader(records::RecordStore& store, std::chrono::system_clock::time_point now, const std::string& dayStartUtc)
      : store_(store) {
    using namespace std::chrono;
    f_.nowUtc = UtcTimestampText(now);
    f_.dayStartUtc = dayStartUtc;
    // Spans end before their bound; a record of this very moment counts.
    end_ = UtcTimestampText(now + milliseconds(1));
    idleFrom_ = UtcTimestampText(now - kIdleAfter);
    stoppedFrom_ = UtcTimestampText(now - kStoppedAfter);
    lastHourFrom_ = UtcTimestampText(now - hours(1));
    // The last bar is the hour now running. At 14:35 with 12 bars, the floor gives 14:00, the
    // first bar starts 11 hours earlier at 03:00, and chartEnd_ is 15:00.
    const auto firstHour = floor<hours>(now) - hours(kChartHours - 1);
    for (int h = 0; h < kChartHours; ++h) f_.hourStartsUtc.push_back(UtcTimestampText(firstHour + hours(h)));
    chartEnd_ = UtcTimestampText(firstHour + hours(kChartHours));
    f_.lineHours.resize(kChartHours);
  }

  // Sites must run first, as the later steps look tiles up but make none, and Folders before
  // Finish, which sorts by folder. A reader is good for one call, since f_ is moved out at the
  // end.
  StoreStatus Read(LineFigures& figures) {
    for (StoreStatus (FiguresReader::*step)() :
         {&FiguresReader::Sites, &FiguresReader::Today, &FiguresReader::LastHour, &FiguresReader::Chart,
          &FiguresReader::Failures, &FiguresReader::Serials, &FiguresReader::Folders, &FiguresReader::Audit}) {
      if (StoreStatus s = (this->*step)(); !s.Ok()) return s;
    }
    Finish();
    figures = std::move(f_);
    return StoreStatus::Success();
  }

 private:
  StoreStatus Sites() {
    std::vector<records::SiteLatest> latest;
    if (StoreStatus s = store_.LatestPerSite(latest); !s.Ok()) return s;
    for (records::SiteLatest& l : latest) {
      StationFigures t;
      t.computer = l.site.computer;
      t.stationId = l.site.stationId;
      t.writerIdentity = l.site.writerIdentity;
      t.writerName = l.writerName;
      t.writerPort = l.writerPort;
      t.version = l.version;
      t.fingerprint = l.fingerprint;
      t.handlerDriven = l.handlerDriven;
      // Times are compared as texts, which works as long as the records and UtcTimestampText share
      // one form whose text order is time order. A chip exactly on a bound still gets the livelier
      // state.
      t.state = l.timeUtc >= idleFrom_      ? StationState::Running
                : l.timeUtc >= stoppedFrom_ ? StationState::Idle
                                            : StationState::Stopped;
      t.lastChip = LastChip{l.timeUtc, l.code, l.serialText, l.result};
      // Chart writes into these by span index, so the slots must exist before it runs.
      t.hours.resize(kChartHours);
      names_[l.site.writerIdentity] = l.writerName;
      tiles_.emplace(std::move(l.site), std::move(t));
    }
    return StoreStatus::Success();
  }

  StoreStatus Today() {
    std::vector<records::SiteCount> counts;
    if (StoreStatus s = store_.CountPerSite({f_.dayStartUtc, end_}, true, counts); !s.Ok()) return s;
    for (const records::SiteCount& c : counts) {
      StationFigures* t = Tile(c.site);
      if (!t) continue;
      (c.result == RunResult::Ok ? t->good : c.result == RunResult::Failed ? t->failed : t->unknown) += c.count;
      // Unknown results count on the tile but not for the writer, so a writer's total is good plus
      // failed; the script relies on that when it draws total minus failed as good.
      if (c.result == RunResult::Unknown) continue;
      WriterCount& w = writers_[c.site.writerIdentity];
      w.total += c.count;
      if (c.result == RunResult::Failed) w.failed += c.count;
    }
    return StoreStatus::Success();
  }

  StoreStatus LastHour() {
    std::vector<records::SiteCount> counts;
    if (StoreStatus s = store_.CountPerSite({lastHourFrom_, end_}, false, counts); !s.Ok()) return s;
    for (const records::SiteCount& c : counts) {
      if (StationFigures* t = Tile(c.site)) t->chipsLastHour += c.count;
    }
    return StoreStatus::Success();
  }

  StoreStatus Chart() {
    std::vector<std::string> bounds = f_.hourStartsUtc;
    bounds.push_back(chartEnd_);
    std::vector<records::SiteCount> counts;
    if (StoreStatus s = store_.CountPerSite(bounds, false, counts); !s.Ok()) return s;
    for (const records::SiteCount& c : counts) {
      if (c.span >= f_.lineHours.size()) continue;
      AddTo(f_.lineHours[c.span], c.result, c.count);
      // The line's bars take the count even when the site has no tile, so they can exceed the sum
      // of the tiles' bars.
      if (StationFigures* t = Tile(c.site)) AddTo(t->hours[c.span], c.result, c.count);
    }
    return StoreStatus::Success();
  }

  StoreStatus Failures() {
    std::vector<records::FailureTally> tallies;
    if (StoreStatus s = store_.CountFailures(f_.dayStartUtc, end_, tallies); !s.Ok()) return s;
    for (const records::FailureTally& t : tallies) f_.failures.push_back(FailureCount{t.error, t.message, t.count});
    // Most frequent first; causes with equal counts keep the order the store gave them.
    std::stable_sort(f_.failures.begin(), f_.failures.end(),
                     [](const FailureCount& a, const FailureCount& b) { return a.count > b.count; });
    return StoreStatus::Success();
  }

  StoreStatus Serials() {
    std::vector<records::SerialTally> tallies;
    if (StoreStatus s = store_.TallySerials(kListedGaps, tallies); !s.Ok()) return s;
    for (records::SerialTally& t : tallies) {
      if (t.used == 0) continue;
      f_.serials.push_back(SerialFigures{t.code, t.decimal, t.lowest, t.highest, t.used, t.gapCount, std::move(t.gaps)});
    }
    return StoreStatus::Success();
  }

  StoreStatus Folders() {
    std::vector<records::StationFolder> folders;
    if (StoreStatus s = store_.LatestFolders(folders); !s.Ok()) return s;
    std::map<std::pair<std::string, std::string>, std::string> byStation;
    for (records::StationFolder& f : folders) byStation[{f.computer, f.stationId}] = std::move(f.folder);
    for (auto& [site, tile] : tiles_) {
      // Folders are kept per station, so the tiles of several writers at one station share one.
      // Without an entry the folder stays empty, and the page leaves that row out.
      const auto folder = byStation.find({site.computer, site.stationId});
      if (folder != byStation.end()) tile.folder = folder->second;
    }
    return StoreStatus::Success();
  }

  StoreStatus Audit() { return store_.LatestAuditEvents(kListedAuditEvents, f_.audit); }

  void Finish() {
    for (auto& [site, tile] : tiles_) f_.stations.push_back(std::move(tile));
    std::sort(f_.stations.begin(), f_.stations.end(), [](const StationFigures& a, const StationFigures& b) {
      return std::tie(a.computer, a.folder, a.stationId, a.writerPort, a.writerIdentity) <
             std::tie(b.computer, b.folder, b.stationId, b.writerPort, b.writerIdentity);
    });
    // The map runs in order of identity and the sort below is stable, so writers with equal
    // failures keep that order from one reading to the next.
    for (auto& [identity, writer] : writers_) {
      writer.identity = identity;
      writer.name = names_[identity];
      f_.writers.push_back(writer);
    }
    std::stable_sort(f_.writers.begin(), f_.writers.end(),
                     [](const WriterCount& a, const WriterCount& b) { return a.failed > b.failed; });
  }

  StationFigures* Tile(const SiteKey& site) {
    const auto it = tiles_.find(site);
    return it == tiles_.end() ? nullptr : &it->second;
  }

  records::RecordStore& store_;
  LineFigures f_;
  std::string end_, idleFrom_, stoppedFrom_, lastHourFrom_, chartEnd_;
  std::map<SiteKey, StationFigures> tiles_;
  std::map<std::string, WriterCount> writers_;
  std::map<std::string, std::string> names_;
};

}  // namespace

records::StoreStatus ReadLineFigures(records::RecordStore& store, std::chrono::system_clock::time_point now,
                                     const std::string& dayStartUtc, LineFigures& figures) {
  return FiguresReader(store, now, dayStartUtc).Read(figures);
}

std::optional<uint32_t> YieldPermille(uint64_t good, uint64_t failed) {
  if (good + failed == 0) return std::nullopt;
  // Adding half the divisor rounds to the nearest permille: 2 good and 1 failed give (2000 + 1) /
  // 3 = 667. With 1999 good and 1 failed it gives 1000, so a yield shown as 100.0 can still
  // include a failed chip.
  return static_cast<uint32_t>((good * 1000 + (good + failed) / 2) / (good + failed));
}

}  // namespace tesvar::dashboard
