#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "records/sqlite_record_store.h"
#include "records/sqlite_run_statements.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

// How SQLite runs a statement: its plan's lines.
std::vector<std::string> PlanOf(sqlite3* db, const char* sql) {
  std::vector<std::string> lines;
  sqlite3_stmt* plan = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &plan, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db) << "\n" << sql;
  while (plan != nullptr && sqlite3_step(plan) == SQLITE_ROW) {
    lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
  }
  sqlite3_finalize(plan);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A store with years of good records of another project, the case where
// counting by result alone walks every one of them.
class ChipPathPlan : public ::testing::Test {
protected:
  void SetUp() override {
    std::unique_ptr<RecordStore> store;
    ASSERT_TRUE(OpenSqliteRecordStore(path_, {}, store).Ok());
    for (int i = 0; i < 3000; ++i) {
      Attempt a;
      char day[32];
      std::snprintf(day, sizeof day, "2025-%02d-%02dT08:00:00.000Z", 1 + i % 12, 1 + i % 28);
      a.timeUtc = day;
      a.project = i % 50 == 0 ? "C:\\Line\\Today.wqf" : "C:\\Line\\Old.wqf";
      a.code = 0x0123456789ABCDEFull + static_cast<uint64_t>(i % 3);
      a.serial = static_cast<uint64_t>(i);
      RecordId id = 0;
      ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
      Outcome o;
      o.ok = i % 10 != 0;
      ASSERT_TRUE(store->FinishAttempt(id, o).Ok());
    }
  }
  TempFolder folder_;
  std::string path_ = folder_.File("Production.db");
};

// Every statement of a chip's path is bounded by the chip's own key, with
// and without statistics; today's count by today's time range.
TEST_F(ChipPathPlan, NoStatementOnAChipsPathScansTheRecords) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  for (const bool analysed : {false, true}) {
    SCOPED_TRACE(analysed ? "with statistics" : "without statistics");
    if (analysed) ASSERT_EQ(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* sql : sqlite_sql::kChipPathStatements) {
      const std::vector<std::string> plan = PlanOf(db, sql);
      for (const std::string& line : plan) {
        EXPECT_NE(line.rfind("SCAN ", 0), 0u) << sql << "\n" << Joined(plan);
      }
    }
    const std::string counted = Joined(PlanOf(db, sqlite_sql::kCountOk));
    EXPECT_NE(counted.find("runs_by_time (time_utc>? AND time_utc<?)"), std::string::npos) << counted;
  }
  sqlite3_close(db);
}

}  // namespace
}  // namespace tesvar::records
