/*
 * Checks that the chip tallies kept in the database agree with the records they summarise. The
 * fixture fills a fresh database through the station's own insert and outcome statements. One test
 * compares the station's figure with a direct count over several time spans, and the database's
 * bucket function with the C++ one. The other drops the tallies, runs the migration step that
 * makes them, and expects the same rows again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "invariant.h"
#include "postgres_server.h"
#include "records/chip_tallies.h"
#include "records/postgres_schema.h"
#include "records/postgres_statements.h"

namespace tesvar::records {
namespace {

using pgtest::Query;

// "a = ? AND b = ?" becomes "a = $1 AND b = $2". Each marker gets its own number, so a value used
// twice must be passed twice.
std::string Numbered(const std::string& odbc) {
  std::string sql;
  int n = 0;
  for (const char c : odbc) sql += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
  return sql;
}

// Today's figure as the line's station asks it.
std::string Figure(PGconn* db, const std::string& from, const std::string& to) {
  const TallySpan s = TallySpanOf(from, to);
  const std::string project = "C:\\Line\\A.wqf";
  // The nine values follow the order of the markers: the whole buckets' range first, then the
  // piece from the start to the first whole bucket, then the piece after the last one. The project
  // is repeated for each.
  const std::vector<std::string> rows =
      Query(db, Numbered(postgres_sql::kCountOk),
            {project, s.wholeFrom, s.wholeTo, s.from, s.wholeFrom, project, s.wholeTo, s.to, project});
  // Empty text equals no count, so a missing row fails the comparison.
  return rows.empty() ? "" : rows[0];
}

// Reads the records alone, so an error in the tallies cannot affect it. Times compare as text: a
// bare date such as "2024-05-01" sorts before every time of that day.
std::string Counted(PGconn* db, const std::string& from, const std::string& to) {
  return Query(db,
               "SELECT count(*) FROM runs WHERE project = 'C:\\Line\\A.wqf' AND result = 'ok'"
               " AND time_utc >= $1 AND time_utc < $2",
               {from, to})[0];
}

// Records every 7 minutes over two days, of two projects, good, failed,
// never finished, and finished in a later transaction (an outcome kept and
// written again), through the station's own insert and outcome.
class PostgresTallies : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = pgtest::FreshDatabase("tesvar_tallies");
    ASSERT_TRUE(db_);
    using namespace postgres_sql;
    // 2880 / 7 gives 411 records. The last, i = 410, falls on minute 2870 and gets the time
    // 2024-05-02T23:50:50.
    for (int i = 0; i < 2 * 24 * 60 / 7; ++i) {
      char time[32];
      const int minute = 7 * i;
      std::snprintf(time, sizeof time, "2024-05-%02dT%02d:%02d:%02d.000Z", 1 + minute / 1440, minute % 1440 / 60,
                    minute % 60, i % 60);
      const std::string project = i % 5 == 0 ? "C:\\Line\\B.wqf" : "C:\\Line\\A.wqf";
      const std::string serial = std::to_string(i);
      const std::vector<std::string> id =
          Query(db_.get(), Numbered(kInsert),
                {"key" + serial, time, "PC-1", "operator", "1.0.0", project, "QN47M2208", "QFN32", "Writer", "512",
                 "USB1", "W1", "0000000000000001", serial, serial, "1", "st1", "", "", "0"});
      // Stops before id[0] is read below if the insert returned no row.
      ASSERT_EQ(id.size(), 1u);
      // Records 3, 10, 17 and so on get no outcome and must count neither as good nor as failed.
      if (i % 7 == 3) continue;
      later_.push_back({i % 3 == 0 ? "failed" : "ok", "0", "", "1", "10", id[0]});
      // Outcomes with i % 7 == 5 stay in the list, such as 5 (ok) and 12 (failed); the others are
      // written at once and taken off again.
      if (i % 7 != 5) {
        Query(db_.get(), Numbered(kFinish), later_.back());
        later_.pop_back();
      }
    }
    // Runs after all the inserts, so these outcomes reach records that are no longer the newest.
    for (const std::vector<std::string>& outcome : later_) Query(db_.get(), Numbered(postgres_sql::kFinish), outcome);
  }

  pgtest::Connection db_;
  // Still holds the delayed outcomes after SetUp has written them, which lets a test check that
  // there were some.
  std::vector<std::vector<std::string>> later_;
};

TEST_F(PostgresTallies, TheFigureEqualsTheCountOfRecordsForEveryLocalDayAndSpan) {
  ASSERT_FALSE(later_.empty());
  // The last span holds only record 87, at 10:09:27, which never finishes (87 % 7 == 3), so its
  // count is 0.
  const std::pair<const char*, const char*> spans[] = {
      {"2024-05-01", "2024-05-02"},
      {"2024-05-01T18:30:00.000Z", "2024-05-02T18:30:00.000Z"},  // +05:30
      {"2024-05-01T18:15:00.000Z", "2024-05-02T18:15:00.000Z"},  // +05:45
      {"2024-05-01T03:30:00.000Z", "2024-05-02T03:30:00.000Z"},  // -03:30
      {"2024-05-01T10:07:13.000Z", "2024-05-02T03:52:40.500Z"},
      {"2024-05-01T10:07:13.000Z", "2024-05-01T18:00:00.000Z"},
      {"2024-05-01T06:00:00.000Z", "2024-05-02T03:52:40.500Z"},
      {"2024-05-01T10:07:13.000Z", "2024-05-01T10:12:00.000Z"},
  };
  for (const auto& [from, to] : spans) {
    EXPECT_INVARIANT_EQ(Figure(db_.get(), from, to), Counted(db_.get(), from, to)) << from << " to " << to;
  }
  // Each record's bucket is the one the station reads.
  for (const std::string& row : Query(db_.get(), "SELECT DISTINCT time_utc, tesvar_tally_bucket(time_utc) FROM runs")) {
    // Query joins the two columns with a bar, and the time before it contains none.
    const size_t bar = row.find('|');
    EXPECT_EQ(row.substr(bar + 1), TallyBucketOf(row.substr(0, bar))) << row;
  }
}

// A server of the format before the tallies gets them filled once as it is
// brought forward, good and failed apart.
TEST_F(PostgresTallies, AnOlderFormatGetsItsTalliesFilledOnce) {
  const char* tallies = "SELECT project, bucket, ok, failed FROM chip_tallies ORDER BY 1, 2";
  // Taken before the drop, as the rows the trigger built while the records were written. The fixed
  // order lets the two lists be compared row by row.
  const std::vector<std::string> kept = Query(db_.get(), tallies);
  // The trigger goes first, since PostgreSQL refuses to drop a function that a trigger still uses.
  // The records stay, as the source for the refill.
  Query(db_.get(),
        "DROP TRIGGER runs_chip_tally ON runs; DROP FUNCTION tesvar_chip_tally(); DROP TABLE chip_tallies;"
        " DROP FUNCTION tesvar_tally_bucket(text)");
  // The step that made them brings format 4 to 5.
  constexpr int32_t kTalliesStep = 4;
  // The transaction stays open on the connection across the separate calls, so the step's
  // statements take effect together.
  Query(db_.get(), "BEGIN");
  for (const char* sql : postgres::MigrationStep(kTalliesStep)) Query(db_.get(), sql);
  Query(db_.get(), "COMMIT");
  EXPECT_INVARIANT_EQ(Query(db_.get(), tallies), kept);
  // Compares with the records themselves, which would also reveal a mistake that the trigger and
  // the migration have in common.
  EXPECT_INVARIANT_EQ(Query(db_.get(), "SELECT sum(ok), sum(failed) FROM chip_tallies"),
                      Query(db_.get(), "SELECT count(*) FILTER (WHERE result = 'ok'),"
                                       " count(*) FILTER (WHERE result = 'failed') FROM runs"));
}

}  // namespace
}  // namespace tesvar::records
