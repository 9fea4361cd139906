/*
 * Runs the summary queries of a SQLite record store against a small database and checks what they
 * count. The fixture opens a fresh store in a temporary folder for each test. Tests write attempts
 * through Begin and, where an outcome is wanted, FinishAttempt, then read serial tallies, the
 * latest record per site and counts per time span back from the same store. The query plan test
 * opens a second connection to the same database file and relies on the tables that the store's
 * opening has made.
 */
#include "records/sqlite_line_tallies.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "record_fixtures.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

constexpr uint64_t kCode = 0xC0FFEE01;
const char kWriterA[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const char kWriterB[] = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// The plan's lines that read a table of records without an index.
std::vector<std::string> FullScans(sqlite3* db, const std::string& sql) {
  // If the statement can't be prepared, plan stays null: stepping it yields no row and finalizing
  // it does nothing, so the result is empty and only the EXPECT reports the error.
  std::vector<std::string> scans;
  sqlite3_stmt* plan = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(plan) == SQLITE_ROW) {
    // Column 3 of an EXPLAIN QUERY PLAN row is the readable detail, such as "SCAN runs".
    const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    for (const char* table : {"runs", "audit_events", "serial_use"}) {
      // SEARCH is checked as well as SCAN because a search by rowid names the INTEGER PRIMARY KEY
      // and no INDEX, and so is reported too. A scan over a covering index passes.
      const bool reads = detail.find(std::string("SCAN ") + table) != std::string::npos ||
                         detail.find(std::string("SEARCH ") + table) != std::string::npos;
      if (reads && detail.find("INDEX") == std::string::npos) scans.push_back(detail);
    }
  }
  sqlite3_finalize(plan);
  return scans;
}

class LineTalliesTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test uses a null store_.
  void SetUp() override { ASSERT_TRUE(OpenSqliteRecordStore(path_, {}, store_).Ok()); }

  // Leaves the attempt open: it has no outcome until the caller passes the returned id to
  // FinishAttempt.
  RecordId Begin(uint64_t serial, const char* writer = kWriterA, const char* time = "2024-05-01T08:00:00.000Z") {
    Attempt a = MakeAttempt(kCode, serial, time);
    a.writerIdentity = writer;
    // This compares addresses, not letters, so callers must pass kWriterA itself; another array
    // with the same text would get USB2.
    a.writerPort = writer == kWriterA ? "USB1" : "USB2";
    RecordId id = 0;
    EXPECT_TRUE(store_->BeginAttempt(a, id).Ok());
    return id;
  }

  // Expects records of a single code. With no tally it returns an empty one, so the caller's
  // checks fail instead of reading past the vector's end.
  SerialTally Tally() {
    std::vector<SerialTally> tallies;
    EXPECT_TRUE(store_->TallySerials(3, tallies).Ok());
    EXPECT_EQ(tallies.size(), 1u);
    return tallies.empty() ? SerialTally{} : tallies[0];
  }

  // Must stay declared before path_, whose initializer calls it. Members are destroyed in reverse
  // order, so the store goes before its folder does.
  TempFolder folder_;
  std::string path_ = folder_.File("records.db");
  std::unique_ptr<RecordStore> store_;
};

TEST_F(LineTalliesTest, EveryDashboardQueryReadsThroughAnIndex) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // The check itself sees a query that reads every record.
  EXPECT_FALSE(FullScans(db, "SELECT count(*) FROM runs WHERE user_name = 'x'").empty());
  // Comparing with an empty list, rather than asking empty(), makes a failure print the plan lines
  // at fault.
  for (const char* sql : SqliteLineTallyStatements()) EXPECT_EQ(FullScans(db, sql), std::vector<std::string>{}) << sql;
  sqlite3_close(db);
}

TEST_F(LineTalliesTest, SerialTalliesFollowEveryOutcome) {
  struct Step {
    uint64_t serial;
    int ends;  // 1 ok, 0 failed, -1 never
  };
  // 5: failed, then programmed on a retry; 6: failed twice: a gap; 7: an
  // attempt still open counts as used; 3: programmed, then a failed attempt
  // on the same chip number keeps it used; 9: failed only: a gap.
  const Step steps[] = {{3, 1}, {5, 0}, {5, 1}, {6, 0}, {6, 0}, {3, 0}, {7, -1}, {9, 0}, {2, 1}};
  // Keeps the id of the attempt on 7, so that it can be finished after the first tally.
  RecordId open = 0;
  for (const Step& s : steps) {
    const RecordId id = Begin(s.serial);
    if (s.ends == -1) open = id;
    if (s.ends == 1) ASSERT_TRUE(store_->FinishAttempt(id, OkOutcome()).Ok());
    if (s.ends == 0) ASSERT_TRUE(store_->FinishAttempt(id, FailedOutcome()).Ok());
  }
  SerialTally t = Tally();
  EXPECT_EQ(t.code, kCode);
  EXPECT_TRUE(t.decimal);
  EXPECT_EQ(t.used, 4u);  // 2, 3, 5, 7
  EXPECT_EQ(t.lowest, 2u);
  EXPECT_EQ(t.highest, 7u);
  // A gap is a number that was attempted and never programmed. 4 lies between lowest and highest
  // but was never attempted, so it is no gap, while 9 is one although it lies above the highest
  // used number.
  EXPECT_EQ(t.gapCount, 2u);
  EXPECT_EQ(t.gaps, (std::vector<uint64_t>{6, 9}));

  // The open attempt on 7 fails after all: 7 becomes a gap, and the only
  // three listed are the lowest.
  ASSERT_TRUE(store_->FinishAttempt(open, FailedOutcome()).Ok());
  t = Tally();
  EXPECT_EQ(t.used, 3u);
  // Only used numbers set the highest, so it falls from 7 back to 5 once 7 has failed.
  EXPECT_EQ(t.highest, 5u);
  EXPECT_EQ(t.gapCount, 3u);
  EXPECT_EQ(t.gaps, (std::vector<uint64_t>{6, 7, 9}));
}

TEST_F(LineTalliesTest, EachWriterOfAStationIsASiteOfItsOwn) {
  ASSERT_TRUE(store_->FinishAttempt(Begin(1, kWriterA, "2024-05-01T08:00:00.000Z"), OkOutcome()).Ok());
  ASSERT_TRUE(store_->FinishAttempt(Begin(2, kWriterB, "2024-05-01T08:10:00.000Z"), FailedOutcome()).Ok());
  ASSERT_TRUE(store_->FinishAttempt(Begin(3, kWriterA, "2024-05-01T09:05:00.000Z"), OkOutcome()).Ok());
  Begin(4, kWriterB, "2024-05-01T09:06:00.000Z");

  std::vector<SiteLatest> latest;
  ASSERT_TRUE(store_->LatestPerSite(latest).Ok());
  // Four attempts, two per writer, give one row for each writer: the later one by time, 3 for A
  // and 4 for B.
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[0].site.writerIdentity, kWriterA);
  EXPECT_EQ(latest[0].serialText, "3");
  EXPECT_EQ(latest[0].result, RunResult::Ok);
  EXPECT_EQ(latest[1].site.writerIdentity, kWriterB);
  EXPECT_EQ(latest[1].writerPort, "USB2");
  EXPECT_EQ(latest[1].serialText, "4");
  EXPECT_EQ(latest[1].result, RunResult::Unknown);

  // Two hours as spans; the open attempt counts only when asked for.
  const std::vector<std::string> hours = {"2024-05-01T08:00:00.000Z", "2024-05-01T09:00:00.000Z",
                                          "2024-05-01T10:00:00.000Z"};
  // Three bounds make two spans: 08:00 and 08:10 fall in span 0, 09:05 and 09:06 in span 1.
  for (const bool withUnknown : {false, true}) {
    std::vector<SiteCount> counts;
    ASSERT_TRUE(store_->CountPerSite(hours, withUnknown, counts).Ok());
    std::vector<std::tuple<std::string, size_t, RunResult, uint64_t>> got;
    for (const SiteCount& c : counts) got.emplace_back(c.site.writerIdentity, c.span, c.result, c.count);
    // Both lists are sorted because the order of the counts is not part of what is checked.
    std::sort(got.begin(), got.end());
    std::vector<std::tuple<std::string, size_t, RunResult, uint64_t>> want = {
        {kWriterA, 0, RunResult::Ok, 1}, {kWriterA, 1, RunResult::Ok, 1}, {kWriterB, 0, RunResult::Failed, 1}};
    // Without unknowns, B has no row at all for span 1, not a row with count 0.
    if (withUnknown) want.emplace_back(kWriterB, 1, RunResult::Unknown, 1);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "with unknown: " << withUnknown;
  }
}

}  // namespace
}  // namespace tesvar::records
