#pragma once
// What the dashboard benchmarks share, whatever store they fill: the line's
// last day as eight stations record it, and the page's first view and live
// updates measured on the filled store.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dashboard/figures_json.h"
#include "dashboard/line_figures.h"
#include "records/record_store.h"
#include "common/utc_time.h"

namespace tesvar::bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline bool Check(const records::StoreStatus& status, const char* what) {
  if (status.Ok()) return true;
  std::fprintf(stderr, "%s: %s\n", what, status.reason.c_str());
  return false;
}

inline records::Attempt BenchAttempt(uint64_t i, std::chrono::system_clock::time_point time) {
  records::Attempt a;
  a.timeUtc = UtcTimestampText(time);
  a.computer = "BENCH-" + std::to_string(i % 8);
  a.stationId = "station" + std::to_string(i % 8);
  a.user = "operator";
  a.version = "1.1.0";
  a.project = "C:\\Projects\\bench.wqf";
  a.mcu = "QN47M2208";
  a.package = "QFN32";
  a.writerName = "Writer";
  a.writerKind = 512;
  a.writerPort = "USB1";
  a.writerIdentity = std::string(39, '0') + std::to_string(i % 8);
  a.code = 0xC0FFEE01;
  a.serial = i;
  a.serialText = std::to_string(i);
  a.serialFormat = 1;
  return a;
}

// Eight stations, a chip every 8 s each over the last day; every tenth fails.
inline bool RecordLastDay(records::RecordStore& store, std::chrono::system_clock::time_point now) {
  for (uint64_t i = 0; i < 10000; ++i) {
    records::RecordId id = 0;
    if (!Check(store.BeginAttempt(BenchAttempt(i, now - std::chrono::seconds(8 * (10000 - i))), id), "begin")) {
      return false;
    }
    const bool ok = i % 10 != 9;
    if (!Check(store.FinishAttempt(id, records::Outcome{ok, ok ? 0u : 0x12014u, ok ? "" : "Chip not found", false, 850}),
               "finish")) {
      return false;
    }
  }
  return true;
}

// The first view of a store just opened, then 20 live updates, each after a
// chip was programmed, as the line does between two polls; printed as
// "<records> records<where>: ...".
inline bool MeasureDashboard(records::RecordStore& store, uint64_t records, std::chrono::system_clock::time_point now,
                             const char* where) {
  const std::string dayStart = UtcTimestampText(now).substr(0, 10);
  size_t bytes = 0;
  const auto view = [&](double& ms) {
    const auto start = Clock::now();
    dashboard::LineFigures f;
    if (!Check(dashboard::ReadLineFigures(store, std::chrono::system_clock::now(), dayStart, f), "figures")) {
      return false;
    }
    bytes = dashboard::FiguresJson(f).size();
    ms = MsSince(start);
    return true;
  };
  double first = 0;
  if (!view(first)) return false;
  std::vector<double> updates;
  for (uint64_t i = 0; i < 20; ++i) {
    records::RecordId id = 0;
    records::Attempt a = BenchAttempt(i, std::chrono::system_clock::now());
    a.serial = records + i;
    if (!Check(store.BeginAttempt(a, id), "begin") ||
        !Check(store.FinishAttempt(id, records::Outcome{true, 0, "", false, 850}), "finish")) {
      return false;
    }
    if (!view(updates.emplace_back())) return false;
  }
  std::sort(updates.begin(), updates.end());
  std::printf("%llu records%s: first view %.0f ms; live update median %.1f ms (min %.1f, max %.1f); JSON %zu bytes\n",
              static_cast<unsigned long long>(records), where, first, updates[updates.size() / 2], updates.front(),
              updates.back(), bytes);
  return true;
}

}  // namespace tesvar::bench
