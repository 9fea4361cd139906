#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "records/sqlite_claim_statements.h"
#include "records/sqlite_record_store.h"
#include "records/sqlite_run_statements.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

// How SQLite runs a statement: its plan's lines.
std::vector<std::string> PlanOf(sqlite3* db, const std::string& sql) {
  std::vector<std::string> lines;
  sqlite3_stmt* plan = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr), SQLITE_OK)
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

// The keys that bound a look-up by the chip itself, per table: its code and
// serial number, its record's id, the station's claim, the day's time, the
// project's day of tallies, an archived chip's code and serial number and its
// archive's id, a handler's cycle. A code alone bounds only the small tables that
// hold one row per code or the serial numbers given back and not yet taken.
const std::map<std::string, std::vector<std::string>>& ChipKeys() {
  static const std::map<std::string, std::vector<std::string>> keys = {
      {"runs", {"code=? AND serial=?", "code=? AND serial>?", "rowid=?", "time_utc>? AND time_utc<?", "cycle_id=?"}},
      {"chip_tallies", {"project=? AND bucket>? AND bucket<?"}},
      {"serial_use", {"code=? AND serial=?"}},
      {"archived_chips", {"code=? AND serial=?", "code=? AND serial>?"}},
      {"archives", {"rowid=?"}},
      {"serial_totals", {"code=?"}},
      {"serial_counters", {"code=?"}},
      {"serial_returns", {"code=?"}},
      {"serial_claims",
       {"code=? AND serial=?", "code=? AND serial>?", "code=? AND computer=? AND folder=? AND site=?"}},
  };
  return keys;
}

// A plan line reads no table, or reads one through an index bounded by one
// of the chip's keys for that table.
bool BoundByTheChip(const std::string& line) {
  if (line.rfind("SCAN ", 0) == 0) return line == "SCAN CONSTANT ROW";
  static const std::regex search(R"(^SEARCH (\w+)(?: AS \w+)? USING .*?\((.*)\)(?: LEFT-JOIN)?$)");
  std::smatch m;
  if (line.rfind("SEARCH ", 0) != 0) return true;
  if (!std::regex_match(line, m, search)) return false;
  const auto table = ChipKeys().find(m[1].str());
  if (table == ChipKeys().end()) return false;
  const std::string condition = m[2].str();
  for (const std::string& key : table->second) {
    if (condition == key || condition.rfind(key + " AND ", 0) == 0) return true;
  }
  return false;
}

TEST(ChipPathPlanCheck, TellsAPlanBoundByTheChipFromOneThatIsNot) {
  struct Case {
    const char* line;
    bool bound;
  };
  const Case cases[] = {
      {"SEARCH runs USING INDEX runs_by_chip (code=? AND serial=?)", true},
      {"SEARCH runs USING COVERING INDEX runs_by_chip (code=? AND serial>?)", true},
      {"SEARCH runs USING INTEGER PRIMARY KEY (rowid=?)", true},
      {"SEARCH archives USING INTEGER PRIMARY KEY (rowid=?) LEFT-JOIN", true},
      {"SEARCH runs USING INDEX runs_by_time (time_utc>? AND time_utc<?)", true},
      {"SEARCH chip_tallies USING PRIMARY KEY (project=? AND bucket>? AND bucket<?)", true},
      {"SEARCH serial_claims USING INDEX serial_claims_open (code=? AND computer=? AND folder=? AND site=?)", true},
      {"SCALAR SUBQUERY 1", true},
      {"USE TEMP B-TREE FOR ORDER BY", true},
      {"SCAN CONSTANT ROW", true},
      // Every good record ever made: the count that grew with the store.
      {"SEARCH runs USING INDEX runs_by_result_site (result=?)", false},
      {"SEARCH runs USING INDEX runs_by_chip (code=?)", false},
      {"SEARCH runs USING INDEX runs_by_time (time_utc>?)", false},
      {"SEARCH chip_tallies USING PRIMARY KEY (project=?)", false},
      {"SEARCH audit_events USING INDEX audit_events_by_time (time_utc>?)", false},
      {"SEARCH runs USING COVERING INDEX runs_by_cycle (cycle_id=?)", true},
      {"SEARCH runs USING COVERING INDEX runs_by_cycle (cycle_id>?)", false},
      {"SCAN runs", false},
      {"SCAN serial_claims USING INDEX serial_claims_open", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BoundByTheChip(c.line), c.bound) << c.line;
}

// The statements of every trigger on the records, as they run: SQLite plans
// a trigger's statements inside the statement that fires it, and shows none
// of them, so they are asked apart, with the row's values as parameters.
std::vector<std::string> TriggerStatements(sqlite3* db) {
  std::vector<std::string> statements;
  sqlite3_stmt* triggers = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE type = 'trigger'", -1, &triggers, nullptr),
            SQLITE_OK);
  static const std::regex row(R"(\b(NEW|OLD)\.\w+)");
  static const std::regex raise(R"(RAISE\([^)]*\))");
  while (triggers != nullptr && sqlite3_step(triggers) == SQLITE_ROW) {
    const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(triggers, 0));
    const size_t begin = sql.find(" BEGIN ");
    const size_t end = sql.rfind("END");
    EXPECT_NE(begin, std::string::npos) << sql;
    if (begin == std::string::npos) continue;
    std::string body = sql.substr(begin + 7, end - begin - 7);
    body = std::regex_replace(std::regex_replace(body, row, "?"), raise, "NULL");
    std::string statement;
    bool quoted = false;
    for (const char c : body) {
      if (c == '\'') quoted = !quoted;
      if (c == ';' && !quoted) {
        if (statement.find_first_not_of(' ') != std::string::npos) statements.push_back(statement);
        statement.clear();
      } else {
        statement += c;
      }
    }
  }
  sqlite3_finalize(triggers);
  return statements;
}

// A store with years of good records of another project, the case where
// counting by result alone walks every one of them, and claims of many
// stations beside them.
class ChipPathPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::unique_ptr<RecordStore> store;
    SqliteStoreOptions options;
    options.serialClaims = true;
    ASSERT_TRUE(OpenSqliteRecordStore(path_, options, store).Ok());
    for (int i = 0; i < 3000; ++i) {
      Attempt a;
      char day[32];
      std::snprintf(day, sizeof day, "2025-%02d-%02dT08:00:00.000Z", 1 + i % 12, 1 + i % 28);
      a.timeUtc = day;
      a.project = i % 50 == 0 ? "C:\\Line\\Today.wqf" : "C:\\Line\\Old.wqf";
      a.code = 0x0123456789ABCDEFull + static_cast<uint64_t>(i % 3);
      a.serial = static_cast<uint64_t>(i);
      // Handlers' cycles of four sites among the records of no cycle.
      if (i % 3 == 0) {
        a.cycleId = "cycle-" + std::to_string(i / 12);
        a.cycleSite = static_cast<uint32_t>(1 + i / 3 % 4);
      }
      RecordId id = 0;
      ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
      Outcome o;
      o.ok = i % 10 != 0;
      ASSERT_TRUE(store->FinishAttempt(id, o).Ok());
    }
    store.reset();
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db_,
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)"
                           " INSERT INTO serial_claims (code, serial, computer, folder, site, state, claimed_utc)"
                           " SELECT '0123456789ABCDEF', i, 'PC-' || (i % 40), 'C:\\Line', 'site-' || i,"
                           " CASE WHEN i % 100 = 0 THEN 'open' ELSE 'used' END, '2025-01-01T08:00:00.000Z' FROM n;"
                           "INSERT INTO serial_counters (code, next_serial) VALUES ('0123456789ABCDEF', 3000);"
                           "INSERT INTO serial_returns (code, serial, returned_utc)"
                           " VALUES ('0123456789ABCDEF', 5000, '2025-01-01T08:00:00.000Z');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
  }
  void TearDown() override { sqlite3_close(db_); }

  TempFolder folder_;
  std::string path_ = folder_.File("Production.db");
  sqlite3* db_ = nullptr;
};

// Every statement of a chip's path (the records', the claims', and those of
// the triggers they fire) is bounded by the chip's own key, with and without
// statistics; today's figure by the day's tallies and a quarter hour at
// each edge.
TEST_F(ChipPathPlan, NoStatementOnAChipsPathScansTheRecords) {
  std::vector<std::string> statements(std::begin(sqlite_sql::kChipPathStatements),
                                      std::end(sqlite_sql::kChipPathStatements));
  statements.insert(statements.end(), std::begin(sqlite_claims_sql::kChipPathStatements),
                    std::end(sqlite_claims_sql::kChipPathStatements));
  // A handler's start looks its cycle up as well.
  statements.insert(statements.end(), std::begin(sqlite_sql::kCycleStatements), std::end(sqlite_sql::kCycleStatements));
  const std::vector<std::string> fired = TriggerStatements(db_);
  // The serial numbers' tallies and the chips' tallies, each kept by its triggers.
  for (const char* kept : {"UPDATE serial_use", "UPDATE serial_totals", "INSERT INTO chip_tallies"}) {
    EXPECT_TRUE(std::any_of(fired.begin(), fired.end(),
                            [&](const std::string& sql) { return sql.find(kept) != std::string::npos; }))
        << kept;
  }
  statements.insert(statements.end(), fired.begin(), fired.end());
  for (const bool analysed : {false, true}) {
    SCOPED_TRACE(analysed ? "with statistics" : "without statistics");
    if (analysed) ASSERT_EQ(sqlite3_exec(db_, "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const std::string& sql : statements) {
      const std::vector<std::string> plan = PlanOf(db_, sql);
      for (const std::string& line : plan) EXPECT_TRUE(BoundByTheChip(line)) << sql << "\n" << Joined(plan);
    }
    const std::string counted = Joined(PlanOf(db_, sqlite_sql::kCountOk));
    EXPECT_NE(counted.find("chip_tallies USING PRIMARY KEY (project=? AND bucket>? AND bucket<?)"),
              std::string::npos)
        << counted;
    EXPECT_NE(counted.find("runs_by_time (time_utc>? AND time_utc<?)"), std::string::npos) << counted;
  }
}

}  // namespace
}  // namespace tesvar::records
