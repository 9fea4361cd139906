// Prints what the production records cost at the size of years of
// production: opening a large file and the first run after it, a run's two
// commits with full synchronous writes, the serial guard's lookups, the CSV
// export, the daily summary and the check of every page.
//   records_bench [folder] [records]   (default: the current folder, 2000000)
// The first 10000 runs go through the store; copies of them made in SQL
// bring the file to its size (each copy with new serial numbers), since two
// million fully synchronous runs would take hours.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/csv_export.h"
#include "records/daily_summary.h"
#include "records/sqlite_connection.h"
#include "records/sqlite_inspection.h"
#include "records/sqlite_record_store.h"
#include "common/utc_time.h"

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

Attempt BenchAttempt(uint64_t serial, std::chrono::system_clock::time_point time) {
  Attempt a;
  a.timeUtc = UtcTimestampText(time);
  a.computer = "BENCH-PC";
  a.user = "operator";
  a.version = "1.0.0";
  a.project = "C:\\Projects\\bench.wqf";
  a.mcu = "QN47M2208";
  a.package = "QFN32";
  a.writerName = "Writer A";
  a.writerKind = 512;
  a.writerPort = "USB1";
  a.writerIdentity = "0123456789ABCDEF0123456789ABCDEF01234567";
  a.code = 0xC0FFEE01;
  a.serial = serial;
  a.serialText = std::to_string(serial);
  a.serialFormat = 1;
  return a;
}

// Doubles the runs until there are at least `records`, each copy with serial
// numbers above all before it, in one transaction without syncing: the file
// only needs to exist at that size.
bool Grow(const std::string& path, uint64_t records) {
  sqlite::Database db;
  if (!Check(sqlite::OpenDatabase(path, SQLITE_OPEN_READWRITE, 5000, db), "grow")) return false;
  sqlite::Execute(db.get(), "PRAGMA synchronous = OFF");
  for (;;) {
    sqlite::Statement count;
    count.Prepare(db.get(), "SELECT count(*), max(serial) FROM runs");
    count.Step();
    const auto have = static_cast<uint64_t>(count.Int(0));
    if (have >= records) return true;
    const std::string copy =
        "INSERT INTO runs (time_utc, computer, user_name, version, project, mcu, package, writer_name,"
        " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, result, error,"
        " message, downloaded, duration_ms)"
        " SELECT time_utc, computer, user_name, version, project, mcu, package, writer_name, writer_kind,"
        " writer_port, writer_identity, code, serial + " + std::to_string(count.Int(1) + 1) +
        ", CAST(serial + " + std::to_string(count.Int(1) + 1) + " AS TEXT), serial_format, result, error,"
        " message, downloaded, duration_ms FROM runs ORDER BY id LIMIT " + std::to_string(std::min(have, records - have));
    if (sqlite::Execute(db.get(), "BEGIN") != SQLITE_OK || sqlite::Execute(db.get(), copy.c_str()) != SQLITE_OK ||
        sqlite::Execute(db.get(), "COMMIT") != SQLITE_OK) {
      std::fprintf(stderr, "grow: %s\n", sqlite3_errmsg(db.get()));
      return false;
    }
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
  const uint64_t records = std::max<uint64_t>(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000000, 20000);
  const uint64_t throughStore = 10000;
  const std::string path = (folder / "records_bench.db").string();
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);

  std::unique_ptr<RecordStore> store;
  if (!Check(OpenSqliteRecordStore(path, {}, store), "open")) return 1;
  // Every tenth run fails and is tried again with its serial, so the ok
  // serials form one block: the worst case for the next free serial is a
  // walk over the whole block.
  auto time = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
  uint64_t serial = 0;
  auto run = [&](uint64_t i) -> bool {
    const bool ok = i % 10 != 9;
    RecordId id = 0;
    if (!Check(store->BeginAttempt(BenchAttempt(serial, time), id), "begin")) return false;
    const Outcome outcome{ok, ok ? 0u : 0x12014u, ok ? "" : "Chip not found", i == 0, 850};
    if (!Check(store->FinishAttempt(id, outcome), "finish")) return false;
    if (ok) ++serial;
    time += std::chrono::seconds(8);
    return true;
  };
  std::vector<double> small;
  for (uint64_t i = 0; i < throughStore; ++i) {
    const auto start = Clock::now();
    if (!run(i)) return 1;
    small.push_back(MsSince(start));
  }
  std::printf("record a run (attempt + outcome, full sync) in a new file: median %.3f ms\n", Median(small));
  store.reset();
  auto start = Clock::now();
  if (!Grow(path, records)) return 1;
  std::printf("copied in SQL to %llu records: %.1f s\n", static_cast<unsigned long long>(records), MsSince(start) / 1000);
  {
    sqlite::Database db;
    if (!Check(sqlite::OpenDatabase(path, SQLITE_OPEN_READONLY, 5000, db), "size")) return 1;
    sqlite::Statement top;
    top.Prepare(db.get(), "SELECT max(serial) FROM runs");
    top.Step();
    serial = static_cast<uint64_t>(top.Int(0)) + 1;
  }

  start = Clock::now();
  if (!Check(OpenSqliteRecordStore(path, {}, store), "reopen")) return 1;
  const double openMs = MsSince(start);
  const auto firstStart = Clock::now();
  if (!run(0)) return 1;
  std::printf("open with %llu records (header, application id, schema version): %.1f ms;"
              " with the first run recorded: %.1f ms\n",
              static_cast<unsigned long long>(records), openMs, openMs + MsSince(firstStart));

  std::optional<ProgrammedChip> found;
  std::vector<double> lookups;
  for (int i = 0; i < 1000; ++i) {
    start = Clock::now();
    if (!Check(store->FindProgrammed(0xC0FFEE01, static_cast<uint64_t>(i) * 1997 % serial, found), "guard")) return 1;
    lookups.push_back(MsSince(start));
  }
  std::printf("guard lookup: median %.4f ms, max %.4f ms\n", Median(lookups),
              *std::max_element(lookups.begin(), lookups.end()));

  const auto recentFrom = time;
  std::vector<double> perRun;
  for (uint64_t i = 1; i <= 1000; ++i) {
    start = Clock::now();
    if (!run(i)) return 1;
    perRun.push_back(MsSince(start));
  }
  std::sort(perRun.begin(), perRun.end());
  std::printf("record a run with %llu records: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              static_cast<unsigned long long>(records), perRun[perRun.size() / 2], perRun[perRun.size() * 99 / 100],
              perRun.back());

  // Good chips since the runs above began, as the station counts today's
  // after each chip, with every older record outside the span; then the same
  // count unpinned, as it was asked before, which SQLite answered from the
  // result index alone.
  {
    const std::string to = UtcTimestampText(time);
    const std::string from = UtcTimestampText(recentFrom);
    std::vector<double> counts;
    uint64_t today = 0;
    for (int i = 0; i < 30; ++i) {
      start = Clock::now();
      if (!Check(store->CountOkChips("C:\\Projects\\bench.wqf", from, to, today), "count")) return 1;
      counts.push_back(MsSince(start));
    }
    sqlite::Database db;
    if (!Check(sqlite::OpenDatabase(path, SQLITE_OPEN_READONLY, 5000, db), "count")) return 1;
    sqlite::Statement unpinned;
    unpinned.Prepare(db.get(), "SELECT count(*) FROM runs WHERE time_utc >= ?2 AND time_utc < ?3 AND project = ?1"
                               " AND result = 'ok'");
    std::vector<double> before;
    for (int i = 0; i < 3; ++i) {
      sqlite::StatementUse use(unpinned);
      unpinned.Bind(1, "C:\\Projects\\bench.wqf");
      unpinned.Bind(2, from);
      unpinned.Bind(3, to);
      start = Clock::now();
      unpinned.Step();
      before.push_back(MsSince(start));
    }
    std::printf("today's good chips after a chip (%llu in the span): median %.3f ms; unpinned: median %.1f ms\n",
                static_cast<unsigned long long>(today), Median(counts), Median(before));
  }

  uint64_t next = 0;
  start = Clock::now();
  if (!Check(store->NextFreeSerial(0xC0FFEE01, serial + 5, next), "next free")) return 1;
  std::printf("next free serial from an unused one: %.3f ms\n", MsSince(start));

  const std::string csv = (folder / "records_bench.csv").string();
  start = Clock::now();
  if (!Check(ExportCsvFile(*store, "", csv), "export")) return 1;
  const double exportMs = MsSince(start);
  std::printf("export %llu records to CSV: %.2f s, %.2f s a million (%.1f MB)\n",
              static_cast<unsigned long long>(records), exportMs / 1000, exportMs / 1000 / (records / 1e6),
              std::filesystem::file_size(csv) / 1e6);

  std::vector<DaySummary> days;
  start = Clock::now();
  // UTC days: the bench measures the store, not the computer's time zone.
  const LocalMidnightUtc utcMidnight = [](const std::string& day) { return day + "T00:00:00.000Z"; };
  if (!Check(SummariseDays(*store, "", utcMidnight, days), "summary")) return 1;
  std::printf("daily summary of %zu days: %.2f s\n", days.size(), MsSince(start) / 1000);
  store.reset();

  RecordsInspection inspection;
  start = Clock::now();
  if (!Check(InspectSqliteRecords(path, true, inspection), "check")) return 1;
  std::printf("check of every page (records check, doctor): %.2f s\n", MsSince(start) / 1000);
  std::printf("database file: %.1f MB\n", std::filesystem::file_size(path) / 1e6);
  return 0;
}
