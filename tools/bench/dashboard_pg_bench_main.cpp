// Prints what the line's dashboard and the lot report cost on the line's
// PostgreSQL server with a large store, through Wine's ODBC as a station
// reads it (tools/dashboard-pg-bench.sh starts the throw-away server).
//   dashboard_pg_bench OWNER.txt [records]   (default 1000000)
// 10000 runs of the last day go through the store; copies made by the
// server, each shifted back by the span before it, bring it to its size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dashboard/lot_report.h"
#include "dashboard_measure.h"
#include "common/utc_time.h"
#include "records/win/odbc_connection.h"
#include "records/win/odbc_record_store.h"

namespace {

using namespace tesvar;
using namespace tesvar::records;
using namespace tesvar::bench;

bool Sql(odbc::Connection& db, const std::string& sql, const char* what) {
  odbc::Statement statement(db);
  if (!Check(statement.Execute(sql.c_str(), {}, what), what)) return false;
  return Check(db.Commit(what), what);
}

// Copies go in transactions of kCopyBatch rows, as stations insert theirs one
// at a time: one huge transaction would update each code's tally row a
// million times within itself, which no line ever does.
constexpr int64_t kCopyBatch = 5000;

bool Grow(odbc::Connection& db, uint64_t records) {
  for (int spanDays = 1;; spanDays *= 2) {
    odbc::Statement count(db);
    bool found = false;
    if (!Check(count.ExecuteOneRow("SELECT count(*), max(serial), max(id) FROM runs", {}, "count", found), "count") ||
        !found) {
      return false;
    }
    const int64_t have = count.Int(0);
    const int64_t last = count.Int(1);
    const int64_t lastId = count.Int(2);
    db.Rollback();
    if (static_cast<uint64_t>(have) >= records) return true;
    const std::string offset = std::to_string(last + 1);
    const int64_t copies = std::min<int64_t>(have, static_cast<int64_t>(records) - have);
    const auto start = Clock::now();
    int64_t copied = 0;
    for (int64_t from = 0; from < lastId && copied < copies; from += kCopyBatch) {
      const int64_t upTo = std::min(from + kCopyBatch, from + (copies - copied));
      const std::string copy =
          "INSERT INTO runs (attempt_key, time_utc, computer, user_name, version, project, mcu, package, writer_name,"
          " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, result, error,"
          " message, downloaded, duration_ms, station_id, fingerprint)"
          " SELECT attempt_key || '+" + offset + "', to_char((time_utc::timestamptz - interval '" +
          std::to_string(spanDays) + " days') AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), computer,"
          " user_name, version, project, mcu, package, writer_name, writer_kind, writer_port, writer_identity, code,"
          " serial + " + offset + ", (serial + " + offset + ")::text, serial_format, result, error, message,"
          " downloaded, duration_ms, station_id, fingerprint FROM runs WHERE id > " + std::to_string(from) +
          " AND id <= " + std::to_string(upTo) + " ORDER BY id";
      if (!Sql(db, copy, "grow")) return false;
      copied += upTo - from;
    }
    std::fprintf(stderr, "grown to %llu records (%.0f s)\n", static_cast<unsigned long long>(have + copied),
                 MsSince(start) / 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dashboard_pg_bench OWNER.txt [records]\n");
    return 2;
  }
  std::string connection;
  std::getline(std::ifstream(argv[1]), connection);
  const uint64_t records = std::max<uint64_t>(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000, 10000);

  std::unique_ptr<OdbcRecordStore> store;
  if (!Check(OdbcRecordStore::Open(connection, {}, store), "open")) return 1;
  const auto now = std::chrono::system_clock::now();
  if (!RecordLastDay(*store, now)) return 1;
  store.reset();
  {
    odbc::Connection db(std::make_shared<const SecretText>(std::string(connection)), odbc::Timeouts{5, 3600});
    if (!Check(db.Connect(), "connect") || !Grow(db, records) || !Sql(db, "ANALYZE", "analyze")) return 1;
  }
  if (!Check(OdbcRecordStore::Open(connection, {}, store), "reopen")) return 1;

  if (!MeasureDashboard(*store, records, now, " on PostgreSQL")) return 1;

  // The lot report of the last day (its 10000 chips go to a CSV beside it).
  const std::string from = UtcTimestampText(now - std::chrono::hours(24));
  const std::string to = UtcTimestampText(std::chrono::system_clock::now() + std::chrono::hours(1));
  const std::string html = (std::filesystem::temp_directory_path() / "dashboard_pg_bench_report.html").string();
  const auto reportStart = Clock::now();
  if (!Check(dashboard::WriteLotReport(*store, dashboard::LotFilter{from, to, "", std::nullopt},
                                       dashboard::ReportLanguage{}, from.substr(0, 10), to.substr(0, 10), html),
             "report")) {
    return 1;
  }
  std::printf("lot report of the last day (10020 chips): %.0f ms\n", MsSince(reportStart));
  return 0;
}
