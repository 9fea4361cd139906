// Prints what the production records cost: a run's two commits with full
// synchronous writes, opening a large file, the serial guard's lookups, the
// CSV export and the daily summary.
//   records_bench [folder] [runs]   (default: the current folder, 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/csv_export.h"
#include "records/daily_summary.h"
#include "records/sqlite_record_store.h"
#include "records/utc_time.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
  const uint64_t runs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
  const std::string path = (folder / "records_bench.db").string();
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);

  std::unique_ptr<RecordStore> store;
  if (!Check(OpenSqliteRecordStore(path, {}, store), "open")) return 1;

  // Every tenth run fails and is tried again with its serial, so the ok
  // serials form one block: the worst case for the next free serial is a
  // walk over the whole block.
  std::vector<double> perRun;
  perRun.reserve(runs);
  auto time = std::chrono::system_clock::now() - std::chrono::hours(24 * 10);
  uint64_t serial = 0;
  const auto appendStart = Clock::now();
  for (uint64_t i = 0; i < runs; ++i) {
    const bool ok = i % 10 != 9;
    const auto start = Clock::now();
    RecordId id = 0;
    if (!Check(store->BeginAttempt(BenchAttempt(serial, time), id), "begin")) return 1;
    const Outcome outcome{ok, ok ? 0u : 0x12014u, ok ? "" : "Chip not found", i == 0, 850};
    if (!Check(store->FinishAttempt(id, outcome), "finish")) return 1;
    perRun.push_back(MsSince(start));
    if (ok) ++serial;
    time += std::chrono::seconds(8);
  }
  const double appendMs = MsSince(appendStart);
  std::sort(perRun.begin(), perRun.end());
  std::printf("append %llu runs (attempt + outcome, full sync): %.1f s, %.3f ms a run"
              " (median %.3f, p99 %.3f, max %.3f)\n",
              static_cast<unsigned long long>(runs), appendMs / 1000, appendMs / runs, perRun[runs / 2],
              perRun[runs * 99 / 100], perRun.back());

  store.reset();
  auto start = Clock::now();
  if (!Check(OpenSqliteRecordStore(path, {}, store), "reopen")) return 1;
  std::printf("open with %llu records (header and integrity check): %.1f ms\n",
              static_cast<unsigned long long>(runs), MsSince(start));

  std::optional<ProgrammedChip> found;
  start = Clock::now();
  constexpr int kLookups = 1000;
  for (int i = 0; i < kLookups; ++i) {
    if (!Check(store->FindProgrammed(0xC0FFEE01, static_cast<uint64_t>(i) * 97 % serial, found), "guard")) return 1;
  }
  std::printf("guard lookup: %.4f ms\n", MsSince(start) / kLookups);

  uint64_t next = 0;
  start = Clock::now();
  if (!Check(store->NextFreeSerial(0xC0FFEE01, 0, next), "next free")) return 1;
  std::printf("next free serial from 0 over %llu used ones: %llu in %.1f ms\n",
              static_cast<unsigned long long>(serial), static_cast<unsigned long long>(next), MsSince(start));
  start = Clock::now();
  if (!Check(store->NextFreeSerial(0xC0FFEE01, serial + 5, next), "next free")) return 1;
  std::printf("next free serial from an unused one: %.3f ms\n", MsSince(start));

  const std::string csv = (folder / "records_bench.csv").string();
  start = Clock::now();
  if (!Check(ExportCsvFile(*store, "", csv), "export")) return 1;
  std::printf("export %llu records to CSV: %.2f s (%.1f MB)\n", static_cast<unsigned long long>(runs),
              MsSince(start) / 1000, std::filesystem::file_size(csv) / 1e6);

  std::vector<DaySummary> days;
  start = Clock::now();
  if (!Check(SummariseDays(*store, "", days), "summary")) return 1;
  std::printf("daily summary of %zu days: %.2f s\n", days.size(), MsSince(start) / 1000);
  std::printf("database file: %.1f MB\n", std::filesystem::file_size(path) / 1e6);
  return 0;
}
