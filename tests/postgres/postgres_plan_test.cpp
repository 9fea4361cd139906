#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "postgres_server.h"
#include "records/postgres_statements.h"

namespace tesvar::records {
namespace {

using pgtest::Query;

// The keys that bound a look-up by the chip itself, per table, as patterns
// that the scan's index condition must all hold: its code and serial
// number, its record's id or attempt key, the station's claim, the day's
// time, the project's day of tallies, a handler's cycle. A code alone bounds only the tables
// of one row per code, which the server may also scan whole: their size is
// the number of codes, never that of the records.
const std::map<std::string, std::vector<std::vector<std::string>>>& ChipKeys() {
  static const std::map<std::string, std::vector<std::vector<std::string>>> keys = {
      {"runs",
       {{R"(\bcode = )", R"(\bserial = )"},
        {R"(\bcode = )", R"(\bserial >= )"},
        {R"(\bid = )"},
        {R"(\battempt_key = )"},
        {R"(\btime_utc >= )", R"(\btime_utc < )"},
        {R"(\bcycle_id = )"}}},
      {"chip_tallies", {{R"(\bproject = )", R"(\bbucket >= )", R"(\bbucket < )"}}},
      {"serial_use", {{R"(\bcode = )", R"(\bserial = )"}}},
      {"serial_totals", {{R"(\bcode = )"}}},
      {"serial_counters", {{R"(\bcode = )"}}},
      {"serial_claims",
       {{R"(\bcode = )", R"(\bserial = )"},
        {R"(\bcode = )", R"(\bcomputer = )", R"(\bfolder = )", R"(\bstation_id = )", R"(\bsession_id = )"}}},
  };
  return keys;
}

// The scans of a plan in the server's text form that read one of the
// station's tables without an index condition that binds the chip's key;
// empty when every one does.
std::vector<std::string> UnboundScans(const std::vector<std::string>& plan) {
  static const std::regex node(
      R"((Seq Scan|Index Scan|Index Only Scan|Bitmap Heap Scan|Tid Scan)(?: Backward)?(?: using \S+)? on (\w+))");
  static const std::regex condition(R"(^\s*(Index Cond|Recheck Cond): (.*)$)");
  std::vector<std::string> unbound;
  for (size_t i = 0; i < plan.size(); ++i) {
    std::smatch m;
    if (!std::regex_search(plan[i], m, node)) continue;
    const auto table = ChipKeys().find(m[2].str());
    if (table == ChipKeys().end()) {
      if (m[2].str() == "audit_events") unbound.push_back(plan[i]);
      continue;
    }
    std::string cond;
    for (size_t j = i + 1; j < plan.size() && plan[j].find("->") == std::string::npos; ++j) {
      std::smatch c;
      if (std::regex_match(plan[j], c, condition)) cond += c[2].str() + " ";
    }
    const bool perCode = table->first == "serial_counters" || table->first == "serial_totals";
    if (perCode && m[1].str() == "Seq Scan") continue;
    const bool bound = m[1].str() != "Seq Scan" &&
                       std::any_of(table->second.begin(), table->second.end(), [&](const auto& patterns) {
                         return std::all_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                           return std::regex_search(cond, std::regex(p));
                         });
                       });
    if (!bound) unbound.push_back(plan[i] + " / " + cond);
  }
  return unbound;
}

TEST(PostgresPlanCheck, TellsAPlanBoundByTheChipFromOneThatIsNot) {
  struct Case {
    std::vector<std::string> plan;
    bool bound;
  };
  const Case cases[] = {
      {{"Limit", "  ->  Index Scan using runs_by_chip on runs  (cost=0.29..8.31 rows=1 width=60)",
        "        Index Cond: ((code = $1) AND (serial = $2))", "        Filter: (attempt_key <> $3)"},
       true},
      {{"Index Scan using serial_claims_pkey on serial_claims  (cost=0.29..8.31 rows=1 width=6)",
        "  Index Cond: ((code = '1'::text) AND (serial = '123'::bigint))"},
       true},
      {{"Bitmap Heap Scan on runs", "  Recheck Cond: ((time_utc >= $1) AND (time_utc < $2))",
        "  ->  Bitmap Index Scan on runs_by_time", "        Index Cond: ((time_utc >= $1) AND (time_utc < $2))"},
       true},
      {{"Index Scan using chip_tallies_pkey on chip_tallies", "  Index Cond: ((project = $1) AND (bucket >= $2) AND (bucket < $3))"},
       true},
      {{"Result"}, true},
      // Every good record ever made, in the order of their ids.
      {{"Limit", "  ->  Index Scan using runs_pkey on runs", "        Filter: ((code = $1) AND (serial = $2))"}, false},
      {{"Index Only Scan using runs_by_result_time on runs", "  Index Cond: (result = 'ok'::text)"}, false},
      {{"Seq Scan on runs", "  Filter: ((code = $1) AND (serial = $2))"}, false},
      {{"Index Scan using serial_claims_pkey on serial_claims", "  Index Cond: (code = $1)"}, false},
      {{"Seq Scan on audit_events"}, false},
      {{"LockRows", "  ->  Seq Scan on serial_counters", "        Filter: (code = $1)"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnboundScans(c.plan).empty(), c.bound) << c.plan.front() << "\n" << c.plan.back();
  }
}

// The values a chip's statements run with: of a chip of the store's
// busiest code and project, on a day of records.
const std::map<std::string, std::string>& ChipValues() {
  static const std::map<std::string, std::string> values = {
      {"code", "0000000000000001"}, {"serial", "123"},
      {"computer", "PC-1"},         {"folder", "C:\\Line"},
      {"station_id", "st1"},        {"session_id", "1"},
      {"first", "0"},               {"next", "60001"},
      {"held", "5"},                {"add", "1"},
      {"now", "1"},                 {"new", "true"},
      {"result", "ok"},             {"serial_format", "1"},
      {"project", "C:\\Line\\Old.wqf"}, {"time_utc", "2025-01-20T08:00:00.000Z"},
      {"time", "2025-01-20T08:00:00.000Z"}, {"TG_OP", "INSERT"},
  };
  return values;
}

struct Explained {
  std::string sql;                  // with $1, $2, ...
  std::vector<std::string> values;  // one per parameter
};

// A statement with ODBC's markers as the server's numbered parameters.
std::string Numbered(const std::string& odbc) {
  std::string sql;
  int n = 0;
  for (const char c : odbc) sql += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
  return sql;
}

Explained StationStatement(const char* sql) {
  using namespace postgres_sql;
  const std::string code = ChipValues().at("code");
  const std::string project = "C:\\Line\\Today.wqf";
  const std::string day = "2025-01-20T00:00", next = "2025-01-21T00:00";
  const std::map<const char*, std::vector<std::string>> values = {
      {kChipLock, {code + ":123"}},
      {kInsert, {"new-key", "2025-01-20T08:00:00.000Z", "PC-1", "operator", "1.0.0", project, "QN47M2208", "QFN32",
                 "Writer", "512", "USB1", "W1", code, "123", "123", "1", "st1", "", "cycle-7", "2"}},
      {kAttemptByKey, {"new-key"}},
      {kFinish, {"ok", "0", "", "1", "10", "123"}},
      {kOutcomeOf, {"123"}},
      {kFindProgrammed, {code, "123", "new-key"}},
      {kUsedSerials, {code, "100"}},
      {kCountOk, {project, day, next, day + ":00.000Z", day, project, next, next + ":00.000Z", project}},
      {kAddAudit, {"2025-01-20T08:00:00.000Z", "PC-1", "operator", "C:\\Line", "st1", "0", "serial", "1", "2"}},
      {kClaim, {code, "0", "PC-1", "C:\\Line", "st1", "1"}},
      {kUseClaim, {code, "123", "PC-1", "C:\\Line", "st1", "1"}},
      {kChipsOfCycle, {"cycle-7"}},
  };
  const auto found = values.find(sql);
  EXPECT_NE(found, values.end()) << "no values for " << sql;
  return Explained{Numbered(sql), found == values.end() ? std::vector<std::string>{} : found->second};
}

// The statements inside the server's functions and triggers, as they run:
// EXPLAIN of a statement shows none of them, so each is asked apart, its
// variables and the row's columns as parameters of a chip's values.
std::vector<Explained> FunctionStatements(PGconn* db) {
  std::vector<Explained> statements;
  static const std::regex into(R"(\s+INTO\s+v_\w+(\s*,\s*v_\w+)*)");
  static const std::regex control(R"(^\s*(BEGIN\b|ELSE\b|END IF\b|(IF|ELSIF)\b.*?\bTHEN\b)\s*)");
  static const std::regex variable(R"(\b(?:(?:NEW|OLD)\.(\w+)|p_(\w+)|v_(\w+)|(TG_OP))\b)");
  for (const std::string& body :
       Query(db, "SELECT prosrc FROM pg_proc WHERE proname LIKE 'tesvar\\_%' ORDER BY proname")) {
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (const char c : body) {
      if (c == '\'') quoted = !quoted;
      if (c == ';' && !quoted) {
        pieces.emplace_back();
      } else {
        pieces.back() += c;
      }
    }
    for (std::string piece : pieces) {
      for (std::string stripped; (stripped = std::regex_replace(piece, control, "", std::regex_constants::format_first_only)) != piece;) {
        piece = stripped;
      }
      piece.erase(0, piece.find_first_not_of(' '));
      if (piece.rfind("RETURN ", 0) == 0) piece = "SELECT " + piece.substr(7);
      const bool reads = piece.rfind("SELECT ", 0) == 0 && piece.find(" FROM ") != std::string::npos;
      const bool writes = piece.rfind("INSERT ", 0) == 0 || piece.rfind("UPDATE ", 0) == 0 ||
                          piece.rfind("DELETE ", 0) == 0;
      if (!reads && !writes) continue;
      piece = std::regex_replace(piece, into, "");
      Explained e;
      std::map<std::string, int> numbers;
      std::string rest = piece;
      std::smatch m;
      while (std::regex_search(rest, m, variable)) {
        std::string name;
        for (int g = 1; g <= 4 && name.empty(); ++g) name = m[g].str();
        auto [at, added] = numbers.emplace(name, static_cast<int>(numbers.size()) + 1);
        if (added) {
          const auto value = ChipValues().find(name);
          EXPECT_NE(value, ChipValues().end()) << "no value for " << name << " in " << piece;
          e.values.push_back(value == ChipValues().end() ? "" : value->second);
        }
        e.sql += m.prefix().str() + "$" + std::to_string(at->second);
        rest = m.suffix().str();
      }
      e.sql += rest;
      statements.push_back(std::move(e));
    }
  }
  return statements;
}

std::vector<std::string> PlanOf(PGconn* db, const Explained& e, const char* mode) {
  Query(db, std::string("SET plan_cache_mode = ") + mode);
  Query(db, "PREPARE chip AS " + e.sql);
  std::string execute = "EXPLAIN EXECUTE chip";
  for (size_t i = 0; i < e.values.size(); ++i) {
    char* literal = PQescapeLiteral(db, e.values[i].c_str(), e.values[i].size());
    execute += (i ? ", " : "(") + std::string(literal);
    PQfreemem(literal);
  }
  if (!e.values.empty()) execute += ")";
  std::vector<std::string> plan = Query(db, execute);
  Query(db, "DEALLOCATE chip");
  return plan;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A line's server after weeks of production: tens of thousands of records
// of one busy code and project, claims of many stations, and the audit
// trail; with autovacuum off, so that "without statistics" stays so.
class PostgresChipPathPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = pgtest::FreshDatabase("tesvar_plans");
    ASSERT_TRUE(db_);
    for (const char* table : {"runs", "audit_events", "serial_claims", "serial_counters", "serial_use",
                              "serial_totals", "chip_tallies"}) {
      Query(db_.get(), std::string("ALTER TABLE ") + table + " SET (autovacuum_enabled = false)");
    }
    Query(db_.get(),
          "INSERT INTO runs (attempt_key, time_utc, computer, user_name, version, project, mcu, package, writer_name,"
          " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, station_id,"
          " fingerprint, result, cycle_id, cycle_site)"
          " SELECT md5(i::text), to_char(timestamp '2025-01-01' + i * interval '1 minute',"
          " 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 'PC-' || (i % 8), 'operator', '1.0.0',"
          " CASE WHEN i % 50 = 0 THEN 'C:\\Line\\Today.wqf' ELSE 'C:\\Line\\Old.wqf' END, 'QN47M2208', 'QFN32',"
          " 'Writer', 512, 'USB1', 'W' || (i % 8),"
          " CASE WHEN i % 20 = 0 THEN '0000000000000002' ELSE '0000000000000001' END, i, i::text, 1,"
          " 'st' || (i % 8), '', CASE WHEN i % 100 = 0 THEN NULL WHEN i % 10 = 0 THEN 'failed' ELSE 'ok' END,"
          " CASE WHEN i % 3 = 0 THEN 'cycle-' || (i / 12) ELSE '' END, CASE WHEN i % 3 = 0 THEN 1 + i / 3 % 4 ELSE 0 END"
          " FROM generate_series(1, 60000) i;"
          "INSERT INTO serial_claims (code, serial, computer, folder, state, station_id, session_id)"
          " SELECT '0000000000000001', i, 'PC-' || (i % 8), 'C:\\Line',"
          " CASE WHEN i % 1000 = 0 THEN 'open' ELSE 'used' END, 'st' || i, 1 FROM generate_series(1, 30000) i;"
          "INSERT INTO serial_counters (code, next_serial) VALUES ('0000000000000001', 60001);"
          "INSERT INTO audit_events (time_utc, computer, user_name, folder, station_id, engineer, event, old_value,"
          " new_value) SELECT '2025-01-01T00:00:00.000Z', 'PC-1', 'operator', 'C:\\Line', 'st1', false, 'serial',"
          " i::text, (i + 1)::text FROM generate_series(1, 10000) i");
  }

  pgtest::Connection db_;
};

// Every statement of a chip's path, and every statement of the functions
// and triggers it runs, reads the records, claims and tallies only through
// an index bound by the chip's own key: without statistics and with them,
// planned with the chip's values and as a generic plan (which the server's
// functions keep after a few calls).
TEST_F(PostgresChipPathPlan, NoStatementOnAChipsPathScansTheRecords) {
  std::vector<Explained> statements;
  for (const char* sql : postgres_sql::kChipPathStatements) statements.push_back(StationStatement(sql));
  // A handler's start looks its cycle up as well.
  for (const char* sql : postgres_sql::kCycleStatements) statements.push_back(StationStatement(sql));
  const std::vector<Explained> inside = FunctionStatements(db_.get());
  for (const char* kept : {"INSERT INTO chip_tallies", "UPDATE serial_totals", "FROM serial_claims",
                           "INSERT INTO serial_counters", "INSERT INTO serial_use", "UPDATE serial_claims"}) {
    EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                            [&](const Explained& e) { return e.sql.find(kept) != std::string::npos; }))
        << kept;
  }
  statements.insert(statements.end(), inside.begin(), inside.end());
  for (const bool analysed : {false, true}) {
    SCOPED_TRACE(analysed ? "with statistics" : "without statistics");
    if (analysed) Query(db_.get(), "ANALYZE runs, audit_events, serial_claims, serial_counters, serial_use, serial_totals, chip_tallies");
    for (const char* mode : {"force_custom_plan", "force_generic_plan"}) {
      SCOPED_TRACE(mode);
      for (const Explained& e : statements) {
        const std::vector<std::string> plan = PlanOf(db_.get(), e, mode);
        EXPECT_TRUE(UnboundScans(plan).empty()) << e.sql << "\n" << Joined(plan);
      }
      const std::string counted = Joined(PlanOf(db_.get(), StationStatement(postgres_sql::kCountOk), mode));
      EXPECT_NE(counted.find("on chip_tallies"), std::string::npos) << counted;
    }
  }
}

}  // namespace
}  // namespace tesvar::records
