#include "dashboard/line_figures.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "records/utc_time.h"

namespace tesvar::dashboard {

namespace {

using records::Record;
using records::RunResult;

struct SerialUse {
  bool decimal = false;
  std::optional<uint64_t> first;
  uint64_t last = 0;
  std::vector<uint64_t> programmed;  // sorted and made unique at the end
  std::vector<uint64_t> attempted;
};

void SortUnique(std::vector<uint64_t>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

class FiguresBuilder {
 public:
  FiguresBuilder(std::chrono::system_clock::time_point now, const std::string& dayStartUtc) {
    using namespace std::chrono;
    now_ = records::UtcTimestampText(now);
    dayStart_ = dayStartUtc;
    idleFrom_ = records::UtcTimestampText(now - kIdleAfter);
    stoppedFrom_ = records::UtcTimestampText(now - kStoppedAfter);
    lastHourFrom_ = records::UtcTimestampText(now - hours(1));
    const auto firstHour = floor<hours>(now) - hours(kChartHours - 1);
    for (int h = 0; h < kChartHours; ++h) hourStarts_.push_back(records::UtcTimestampText(firstHour + hours(h)));
    chartEnd_ = records::UtcTimestampText(firstHour + hours(kChartHours));
    lineHours_.resize(kChartHours);
  }

  void Add(const Record& r) {
    const RunResult result = r.Result();
    AddSerial(r, result);
    StationFigures& station = StationOf(r.attempt.computer, r.attempt.stationId);
    const std::string& t = r.attempt.timeUtc;
    if (!station.lastChip || station.lastChip->timeUtc <= t) {
      station.lastChip = LastChip{t, r.attempt.code, r.attempt.serialText, result};
    }
    if (t >= dayStart_ && t <= now_) {
      if (result == RunResult::Ok) ++station.good;
      if (result == RunResult::Failed) ++station.failed;
      if (result == RunResult::Unknown) ++station.unknown;
      if (result != RunResult::Unknown) AddWriter(r, result);
      if (result == RunResult::Failed) AddFailure(*r.outcome);
    }
    if (result == RunResult::Unknown) return;
    if (t >= lastHourFrom_ && t <= now_) ++station.chipsLastHour;
    if (t >= hourStarts_.front() && t < chartEnd_) {
      const size_t hour = std::upper_bound(hourStarts_.begin(), hourStarts_.end(), t) - hourStarts_.begin() - 1;
      (result == RunResult::Ok ? station.hours[hour].good : station.hours[hour].failed)++;
      (result == RunResult::Ok ? lineHours_[hour].good : lineHours_[hour].failed)++;
    }
  }

  void AddFolder(const records::AuditEvent& event) {
    if (!event.folder.empty()) folders_[{event.computer, event.stationId}] = event.folder;
  }

  LineFigures Finish() {
    LineFigures f;
    f.nowUtc = now_;
    f.dayStartUtc = dayStart_;
    f.hourStartsUtc = hourStarts_;
    f.lineHours = lineHours_;
    for (auto& [key, station] : stations_) {
      const auto folder = folders_.find(key);
      if (folder != folders_.end()) station.folder = folder->second;
      const std::string last = station.lastChip ? station.lastChip->timeUtc : std::string();
      station.state = last >= idleFrom_     ? StationState::Running
                      : last >= stoppedFrom_ ? StationState::Idle
                                             : StationState::Stopped;
      f.stations.push_back(std::move(station));
    }
    std::sort(f.stations.begin(), f.stations.end(), [](const StationFigures& a, const StationFigures& b) {
      return std::tie(a.computer, a.folder, a.stationId) < std::tie(b.computer, b.folder, b.stationId);
    });
    for (const auto& [key, count] : failures_) f.failures.push_back(FailureCount{key.first, key.second, count});
    std::stable_sort(f.failures.begin(), f.failures.end(),
                     [](const FailureCount& a, const FailureCount& b) { return a.count > b.count; });
    for (const auto& [identity, writer] : writers_) f.writers.push_back(writer);
    std::stable_sort(f.writers.begin(), f.writers.end(),
                     [](const WriterCount& a, const WriterCount& b) { return a.failed > b.failed; });
    for (auto& [code, use] : serials_) {
      if (!use.first) continue;
      SortUnique(use.programmed);
      SortUnique(use.attempted);
      SerialFigures s;
      s.code = code;
      s.decimal = use.decimal;
      s.first = *use.first;
      s.last = use.last;
      s.used = use.programmed.size();
      std::vector<uint64_t> gaps;
      std::set_difference(use.attempted.begin(), use.attempted.end(), use.programmed.begin(), use.programmed.end(),
                          std::back_inserter(gaps));
      s.gapCount = gaps.size();
      gaps.resize(std::min(gaps.size(), kListedGaps));
      s.gaps = std::move(gaps);
      f.serials.push_back(std::move(s));
    }
    return f;
  }

 private:
  StationFigures& StationOf(const std::string& computer, const std::string& stationId) {
    auto [it, added] = stations_.try_emplace({computer, stationId});
    if (added) {
      it->second.computer = computer;
      it->second.stationId = stationId;
      it->second.hours.resize(kChartHours);
    }
    return it->second;
  }

  void AddSerial(const Record& r, RunResult result) {
    SerialUse& use = serials_[r.attempt.code];
    use.decimal = r.attempt.serialFormat == 1;
    use.attempted.push_back(r.attempt.serial);
    if (result == RunResult::Failed) return;
    use.programmed.push_back(r.attempt.serial);
    if (!use.first) use.first = r.attempt.serial;
    use.last = r.attempt.serial;
  }

  void AddWriter(const Record& r, RunResult result) {
    auto [it, added] = writers_.try_emplace(r.attempt.writerIdentity);
    it->second.identity = r.attempt.writerIdentity;
    it->second.name = r.attempt.writerName;
    ++it->second.total;
    if (result == RunResult::Failed) ++it->second.failed;
  }

  void AddFailure(const records::Outcome& outcome) { ++failures_[{outcome.error, outcome.message}]; }

  std::string now_, dayStart_, idleFrom_, stoppedFrom_, lastHourFrom_, chartEnd_;
  std::vector<std::string> hourStarts_;
  std::vector<HourCount> lineHours_;
  std::map<std::pair<std::string, std::string>, StationFigures> stations_;
  std::map<std::pair<std::string, std::string>, std::string> folders_;
  std::map<std::pair<uint32_t, std::string>, uint64_t> failures_;
  std::map<std::string, WriterCount> writers_;
  std::map<uint64_t, SerialUse> serials_;
};

}  // namespace

records::StoreStatus ReadLineFigures(records::RecordStore& store, std::chrono::system_clock::time_point now,
                                     const std::string& dayStartUtc, LineFigures& figures) {
  FiguresBuilder builder(now, dayStartUtc);
  // The serial numbers need every record; the rest only the last day's.
  records::StoreStatus status = store.ForEachRecord("", [&](const Record& r) {
    builder.Add(r);
    return true;
  });
  if (!status.Ok()) return status;
  status = store.ForEachAuditEvent("", [&](const records::AuditEvent& e) {
    builder.AddFolder(e);
    return true;
  });
  if (!status.Ok()) return status;
  figures = builder.Finish();
  return status;
}

std::optional<uint32_t> YieldPermille(uint64_t good, uint64_t failed) {
  if (good + failed == 0) return std::nullopt;
  return static_cast<uint32_t>((good * 1000 + (good + failed) / 2) / (good + failed));
}

}  // namespace tesvar::dashboard
