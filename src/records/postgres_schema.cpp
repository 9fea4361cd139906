#include "records/postgres_schema.h"

#include <array>

namespace tesvar::records {
namespace postgres {
namespace {

// 1: the runs as in the SQLite file (the outcome columns empty until the
// run ends; attempt_key lets a station that lost its connection find the
// attempt it may already have committed), the database itself refusing to
// lose a record or change a finished one, and the serial numbers of the
// line: one counter per manufacturer code and every claim a station made.
constexpr const char* kStep1[] = {
    "CREATE TABLE tesvar_schema ("
    " only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),"
    " version integer NOT NULL)",
    "CREATE TABLE runs ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " attempt_key text NOT NULL UNIQUE,"
    " time_utc text COLLATE \"C\" NOT NULL,"
    " computer text NOT NULL,"
    " user_name text NOT NULL,"
    " version text NOT NULL,"
    " project text NOT NULL,"
    " mcu text NOT NULL,"
    " package text NOT NULL,"
    " writer_name text NOT NULL,"
    " writer_kind integer NOT NULL,"
    " writer_port text NOT NULL,"
    " writer_identity text NOT NULL,"
    " code text COLLATE \"C\" NOT NULL,"
    " serial bigint NOT NULL,"
    " serial_text text NOT NULL,"
    " serial_format integer NOT NULL,"
    " result text CHECK (result IN ('ok', 'failed')),"
    " error bigint,"
    " message text,"
    " downloaded integer,"
    " duration_ms bigint)",
    "CREATE INDEX runs_by_time ON runs (time_utc, id)",
    "CREATE INDEX runs_by_chip ON runs (code, serial, result)",
    "CREATE FUNCTION tesvar_runs_kept() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN"
    " IF TG_OP = 'DELETE' THEN RAISE EXCEPTION 'production records are never deleted'; END IF;"
    " IF OLD.result IS NOT NULL THEN RAISE EXCEPTION 'a finished production record never changes'; END IF;"
    " RETURN NEW;"
    " END $$",
    "CREATE TRIGGER runs_kept BEFORE UPDATE OR DELETE ON runs"
    " FOR EACH ROW EXECUTE FUNCTION tesvar_runs_kept()",
    "CREATE TABLE serial_counters ("
    " code text PRIMARY KEY,"
    " next_serial bigint NOT NULL)",
    "CREATE TABLE serial_claims ("
    " code text NOT NULL,"
    " serial bigint NOT NULL,"
    " computer text NOT NULL,"
    " folder text NOT NULL,"
    " state text NOT NULL CHECK (state IN ('open', 'used')),"
    " claimed_utc timestamptz NOT NULL DEFAULT now(),"
    " used_utc timestamptz,"
    " PRIMARY KEY (code, serial))",
    "CREATE UNIQUE INDEX serial_claims_open ON serial_claims (code, computer, folder) WHERE state = 'open'",
};

constexpr std::array<std::span<const char* const>, kSchemaVersion> kSteps = {kStep1};

}  // namespace

std::span<const char* const> MigrationStep(int32_t version) { return kSteps[static_cast<size_t>(version)]; }

}  // namespace postgres

std::string PostgresSchemaScript() {
  const std::string version = std::to_string(postgres::kSchemaVersion);
  std::string script =
      "-- Tesvar production records and line serial numbers, format " + version +
      ", for PostgreSQL.\n"
      "-- Run once in the line's database by its owner, e.g. psql -v ON_ERROR_STOP=1 -f schema.sql;\n"
      "-- then grant the stations' user SELECT, INSERT, UPDATE on tesvar_schema, runs,\n"
      "-- serial_counters and serial_claims.\n"
      "BEGIN;\n";
  for (int32_t step = 0; step < postgres::kSchemaVersion; ++step) {
    for (const char* statement : postgres::MigrationStep(step)) {
      script += statement;
      script += ";\n";
    }
  }
  script += "INSERT INTO tesvar_schema (version) VALUES (" + version + ");\nCOMMIT;\n";
  return script;
}

}  // namespace tesvar::records
