// Prints what the line's dashboard costs on a large store: the first view
// (the figures and their JSON on a store just opened) and each live update
// after a chip was programmed.
//   dashboard_bench [folder] [records]   (default: the current folder, 1000000)
// 10000 runs of the last day go through the store; copies made in SQL, each
// shifted back by the span before it, bring the file to its size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dashboard/figures_json.h"
#include "dashboard/line_figures.h"
#include "records/sqlite_connection.h"
#include "records/sqlite_record_store.h"
#include "records/utc_time.h"

namespace {

using namespace tesvar;
using namespace tesvar::records;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Check(const StoreStatus& status, const char* what) {
  if (status.Ok()) return true;
  std::fprintf(stderr, "%s: %s\n", what, status.reason.c_str());
  return false;
}

Attempt BenchAttempt(uint64_t i, std::chrono::system_clock::time_point time) {
  Attempt a;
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

bool Grow(const std::string& path, uint64_t records, int spanDays) {
  sqlite::Database db;
  if (!Check(sqlite::OpenDatabase(path, SQLITE_OPEN_READWRITE, 5000, db), "grow")) return false;
  sqlite::Execute(db.get(), "PRAGMA synchronous = OFF");
  for (;;) {
    sqlite::Statement count;
    count.Prepare(db.get(), "SELECT count(*), max(serial) FROM runs");
    count.Step();
    const auto have = static_cast<uint64_t>(count.Int(0));
    if (have >= records) return true;
    const std::string offset = std::to_string(count.Int(1) + 1);
    const std::string copy =
        "INSERT INTO runs (time_utc, computer, user_name, version, project, mcu, package, writer_name,"
        " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, result, error,"
        " message, downloaded, duration_ms, station_id, fingerprint)"
        " SELECT strftime('%Y-%m-%dT%H:%M:%fZ', time_utc, '-" + std::to_string(spanDays) + " days'), computer,"
        " user_name, version, project, mcu, package, writer_name, writer_kind, writer_port, writer_identity, code,"
        " serial + " + offset + ", CAST(serial + " + offset + " AS TEXT), serial_format, result, error, message,"
        " downloaded, duration_ms, station_id, fingerprint FROM runs ORDER BY id LIMIT " +
        std::to_string(std::min(have, records - have));
    if (sqlite::Execute(db.get(), "BEGIN") != SQLITE_OK || sqlite::Execute(db.get(), copy.c_str()) != SQLITE_OK ||
        sqlite::Execute(db.get(), "COMMIT") != SQLITE_OK) {
      std::fprintf(stderr, "grow: %s\n", sqlite3_errmsg(db.get()));
      return false;
    }
    spanDays *= 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
  const uint64_t records = std::max<uint64_t>(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000, 10000);
  const std::string path = (folder / "dashboard_bench.db").string();
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);

  std::unique_ptr<RecordStore> store;
  if (!Check(OpenSqliteRecordStore(path, {}, store), "open")) return 1;
  const auto now = std::chrono::system_clock::now();
  // Eight stations, a chip every 8 s each over the last day; every tenth fails.
  for (uint64_t i = 0; i < 10000; ++i) {
    RecordId id = 0;
    if (!Check(store->BeginAttempt(BenchAttempt(i, now - std::chrono::seconds(8 * (10000 - i))), id), "begin")) return 1;
    const bool ok = i % 10 != 9;
    if (!Check(store->FinishAttempt(id, Outcome{ok, ok ? 0u : 0x12014u, ok ? "" : "Chip not found", false, 850}),
               "finish")) {
      return 1;
    }
  }
  store.reset();
  if (!Grow(path, records, 1)) return 1;
  if (!Check(OpenSqliteRecordStore(path, {}, store), "reopen")) return 1;

  const std::string dayStart = UtcTimestampText(now).substr(0, 10);
  size_t bytes = 0;
  const auto view = [&](double& ms) {
    const auto start = Clock::now();
    dashboard::LineFigures f;
    if (!Check(dashboard::ReadLineFigures(*store, std::chrono::system_clock::now(), dayStart, f), "figures")) {
      return false;
    }
    bytes = dashboard::FiguresJson(f).size();
    ms = MsSince(start);
    return true;
  };
  double first = 0;
  if (!view(first)) return 1;
  // A chip programmed between two polls, as the line does.
  std::vector<double> updates;
  for (uint64_t i = 0; i < 20; ++i) {
    RecordId id = 0;
    Attempt a = BenchAttempt(i, std::chrono::system_clock::now());
    a.serial = records + i;
    if (!Check(store->BeginAttempt(a, id), "begin") || !Check(store->FinishAttempt(id, Outcome{true, 0, "", false, 850}), "finish")) {
      return 1;
    }
    if (!view(updates.emplace_back())) return 1;
  }
  std::sort(updates.begin(), updates.end());
  std::printf("%llu records: first view %.0f ms; live update median %.1f ms (min %.1f, max %.1f); JSON %zu bytes\n",
              static_cast<unsigned long long>(records), first, updates[updates.size() / 2], updates.front(),
              updates.back(), bytes);
  return 0;
}
