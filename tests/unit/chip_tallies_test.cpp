#include "records/chip_tallies.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <vector>

#include "common/utc_time.h"
#include "invariant.h"
#include "record_fixtures.h"
#include "records/local_days.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

struct BucketCase {
  const char* time;
  const char* bucket;
};
const BucketCase kBuckets[] = {
    {"2024-05-02T08:00:00.000Z", "2024-05-02T08:00"}, {"2024-05-02T08:14:59.999Z", "2024-05-02T08:00"},
    {"2024-05-02T08:15:00.000Z", "2024-05-02T08:15"}, {"2024-05-02T08:44:00.000Z", "2024-05-02T08:30"},
    {"2024-05-02T08:45:00.000Z", "2024-05-02T08:45"}, {"2024-05-02T23:59:59.999Z", "2024-05-02T23:45"},
    // A day, as the span's bounds may be written, is its own edge.
    {"2024-05-02", "2024-05-02"}, {"2024-05-02T08", "2024-05-02T08"}, {"2024-05-02T08:7", "2024-05-02T08"},
    {"2024-05-02T08:x0:00.000Z", "2024-05-02T08"}, {"", ""},
};

TEST(ChipTallies, BucketsAreQuartersOfTheUtcHour) {
  for (const BucketCase& c : kBuckets) EXPECT_EQ(TallyBucketOf(c.time), c.bucket) << c.time;
  // Every local midnight in use is a bucket's edge, so a day's figure
  // needs no record read at its ends.
  for (const int offset : {0, 60, -300, 330, 345, -210, 525, 765, -570, 840, -720}) {
    const std::string midnight = Zone(offset)("2024-05-02");
    EXPECT_EQ(TallyBucketOf(midnight) + ":00.000Z", midnight) << offset;
  }
}

// The span's whole buckets lie within it, so the records read for its
// ends are its own: at most a quarter hour at each, none at the edges.
TEST(ChipTallies, ASpanIsItsWholeBucketsAndTheRecordsOfItsEnds) {
  struct Case {
    const char *from, *to, *wholeFrom, *wholeTo;
  };
  const Case cases[] = {
      {"2024-05-01T18:30:00.000Z", "2024-05-02T18:30:00.000Z", "2024-05-01T18:30", "2024-05-02T18:30"},
      {"2024-05-01", "2024-05-02", "2024-05-01", "2024-05-02"},
      {"2024-05-01T10:07:13.000Z", "2024-05-01T18:52:40.500Z", "2024-05-01T10:15", "2024-05-01T18:45"},
      {"2024-05-01T23:50:00.000Z", "2024-05-02T08:00:00.000Z", "2024-05-02T00:00", "2024-05-02T08:00"},
      {"2024-12-31T23:59:59.999Z", "2025-01-01T08:00:00.000Z", "2025-01-01T00:00", "2025-01-01T08:00"},
      {"2024-02-29T23:45:00.001Z", "2024-03-01T01:00:00.000Z", "2024-03-01T00:00", "2024-03-01T01:00"},
      // Within one bucket, or a bound of no known form: the records alone.
      {"2024-05-01T10:07:13.000Z", "2024-05-01T10:12:00.000Z", "2024-05-01T10:12:00.000Z", "2024-05-01T10:12:00.000Z"},
      {"2024-05-01T10:7", "2024-05-02", "2024-05-02", "2024-05-02"},
  };
  for (const Case& c : cases) {
    const TallySpan span = TallySpanOf(c.from, c.to);
    EXPECT_EQ(span.from, c.from);
    EXPECT_EQ(span.to, c.to);
    EXPECT_EQ(span.wholeFrom, c.wholeFrom) << c.from;
    EXPECT_EQ(span.wholeTo, c.wholeTo) << c.to;
  }
}

std::unique_ptr<RecordStore> Open(const std::string& path) {
  std::unique_ptr<RecordStore> store;
  const StoreStatus status = OpenSqliteRecordStore(path, {}, store);
  EXPECT_TRUE(status.Ok()) << status.reason;
  return store;
}

std::vector<std::string> Column(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> values;
  while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
    values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return values;
}

// The database's triggers put each record into the bucket the station reads.
TEST(ChipTallies, TheStoreBucketsEachRecordAsTheStationReadsIt) {
  TempFolder folder;
  const std::string path = folder.File("Production.db");
  auto store = Open(path);
  std::vector<std::string> expected;
  uint64_t serial = 0;
  for (const BucketCase& c : kBuckets) {
    Attempt a = MakeAttempt(1, ++serial, c.time);
    a.project = c.time;
    RecordId id = 0;
    ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
    ASSERT_TRUE(store->FinishAttempt(id, OkOutcome()).Ok());
    expected.push_back(std::string(c.time) + " " + c.bucket);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Column(path, "SELECT project || ' ' || bucket FROM chip_tallies ORDER BY 1"), expected);
}

// The good chips of a project in [from, to), counted from the records
// themselves, as the figure was counted before the tallies.
uint64_t CountedFromRecords(RecordStore& store, const std::string& project, const std::string& from,
                            const std::string& to) {
  uint64_t ok = 0;
  EXPECT_TRUE(store.ForEachRecord("", [&](const Record& r) {
                     if (r.attempt.project == project && r.attempt.timeUtc >= from && r.attempt.timeUtc < to &&
                         r.Result() == RunResult::Ok) {
                       ++ok;
                     }
                     return true;
                   }).Ok());
  return ok;
}

enum class Ends { Ok, Failed, Never, OkLater, FailedLater };

// Chips around two local midnights of zones a whole, half and quarter hour
// from UTC: good, failed, never finished, and outcomes kept while the
// records refused them and written in a later session (after the midnight).
class TodaysFigure : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    const Ends pattern[] = {Ends::Ok, Ends::Failed, Ends::Ok, Ends::Never, Ends::OkLater, Ends::Ok, Ends::FailedLater};
    std::vector<std::pair<RecordId, Ends>> later;
    {
      auto store = Open(path_);
      // Every 7 minutes for two days from 2024-05-01T00:00Z: each quarter
      // hour holds a record, and so do the minutes beside every midnight.
      const sys_days start{year{2024} / 5 / 1};
      for (int i = 0; i < 2 * 24 * 60 / 7; ++i) {
        Attempt a = MakeAttempt(1, static_cast<uint64_t>(i), UtcTimestampText(start + minutes(7 * i) + seconds(i % 60)));
        if (i % 5 == 0) a.project = "C:\\Projects\\other.wqf";
        RecordId id = 0;
        ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
        const Ends ends = pattern[i % std::size(pattern)];
        if (ends == Ends::Ok || ends == Ends::Failed) {
          ASSERT_TRUE(store->FinishAttempt(id, ends == Ends::Ok ? OkOutcome() : FailedOutcome()).Ok());
        }
        if (ends == Ends::OkLater || ends == Ends::FailedLater) later.emplace_back(id, ends);
      }
    }
    auto store = Open(path_);
    for (const auto& [id, ends] : later) {
      ASSERT_TRUE(store->FinishAttempt(id, ends == Ends::OkLater ? OkOutcome() : FailedOutcome()).Ok());
    }
  }

  TempFolder folder_;
  const std::string path_ = folder_.File("Production.db");
  const std::string project_ = MakeAttempt(0, 0).project;
};

TEST_F(TodaysFigure, EqualsTheCountOfRecordsForEveryLocalDay) {
  auto store = Open(path_);
  for (const int offset : {0, 60, -300, 330, 345, -210, 525, 765, -570}) {
    const LocalMidnightUtc midnight = Zone(offset);
    for (const char* day : {"2024-04-30", "2024-05-01", "2024-05-02"}) {
      const auto [from, to] = LocalDaysUtc(day, day, midnight);
      uint64_t figure = 0;
      ASSERT_TRUE(store->CountOkChips(project_, from, to, figure).Ok());
      EXPECT_INVARIANT_EQ(figure, CountedFromRecords(*store, project_, from, to))
          << "offset " << offset << " minutes, " << day;
    }
  }
}

// Bounds that are no bucket's edge (and days as prefixes) still give the
// records' count: the edges are counted from the records.
TEST_F(TodaysFigure, EqualsTheCountOfRecordsForAnySpan) {
  auto store = Open(path_);
  const std::pair<const char*, const char*> spans[] = {
      {"2024-05-01", "2024-05-02"},
      {"2024-05-01T10:07:13.000Z", "2024-05-02T03:52:40.500Z"},
      {"2024-05-01T10:07:13.000Z", "2024-05-01T18:00:00.000Z"},
      {"2024-05-01T06:00:00.000Z", "2024-05-02T03:52:40.500Z"},
      {"2024-05-01T10:07:13.000Z", "2024-05-01T10:12:00.000Z"},
      {"2024-05-01T23:59:59.999Z", "2024-05-02T00:00:00.001Z"},
      {"2024-05-01T11:15:00.000Z", "2024-05-01T11:15:00.000Z"},
      {"", "9"},
  };
  for (const auto& [from, to] : spans) {
    uint64_t figure = 0;
    ASSERT_TRUE(store->CountOkChips(project_, from, to, figure).Ok());
    EXPECT_INVARIANT_EQ(figure, CountedFromRecords(*store, project_, from, to)) << from << " to " << to;
  }
}

// Every outcome is in the tallies once, good and failed apart, whichever
// session wrote it; attempts without one are in none.
TEST_F(TodaysFigure, TheTalliesHoldEveryOutcomeOnce) {
  const std::vector<std::string> tallied =
      Column(path_, "SELECT project || ' ' || sum(ok) || ' ' || sum(failed) FROM chip_tallies GROUP BY project"
                    " ORDER BY project");
  std::map<std::string, std::pair<uint64_t, uint64_t>> counted;
  auto store = Open(path_);
  ASSERT_TRUE(store->ForEachRecord("", [&](const Record& r) {
                       auto& [ok, failed] = counted[r.attempt.project];
                       ok += r.Result() == RunResult::Ok;
                       failed += r.Result() == RunResult::Failed;
                       return true;
                     }).Ok());
  std::vector<std::string> expected;
  for (const auto& [project, counts] : counted) {
    expected.push_back(project + " " + std::to_string(counts.first) + " " + std::to_string(counts.second));
  }
  EXPECT_INVARIANT_EQ(tallied, expected);
}

// A file of the format before the tallies gets them filled once as it is
// brought forward, and its figures stay those of its records.
TEST_F(TodaysFigure, AnOlderFileGetsItsTalliesFilledOnce) {
  const std::vector<std::string> tallies =
      Column(path_, "SELECT project || bucket || ok || '/' || failed FROM chip_tallies ORDER BY 1");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TRIGGER runs_tally_outcome; DROP TRIGGER runs_tally_added; DROP TABLE chip_tallies;"
                         " DROP TABLE archived_chips; DROP TABLE archives; DROP INDEX runs_by_cycle;"
                         " ALTER TABLE runs DROP COLUMN cycle_site; ALTER TABLE runs DROP COLUMN cycle_id;"
                         " PRAGMA user_version = 5;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  auto store = Open(path_);
  EXPECT_EQ(Column(path_, "SELECT project || bucket || ok || '/' || failed FROM chip_tallies ORDER BY 1"), tallies);
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(1, 9999, "2024-05-02T12:00:00.000Z"), id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, OkOutcome()).Ok());
  uint64_t figure = 0;
  ASSERT_TRUE(store->CountOkChips(project_, "2024-05-02", "2024-05-03", figure).Ok());
  EXPECT_INVARIANT_EQ(figure, CountedFromRecords(*store, project_, "2024-05-02", "2024-05-03"));
}

}  // namespace
}  // namespace tesvar::records
