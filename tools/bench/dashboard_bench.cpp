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

#include "dashboard_measure.h"
#include "records/sqlite_connection.h"
#include "records/sqlite_record_store.h"

namespace {

using namespace tesvar;
using namespace tesvar::records;
using namespace tesvar::bench;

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
  if (!RecordLastDay(*store, now)) return 1;
  store.reset();
  if (!Grow(path, records, 1)) return 1;
  if (!Check(OpenSqliteRecordStore(path, {}, store), "reopen")) return 1;

  return MeasureDashboard(*store, records, now, "") ? 0 : 1;
}
