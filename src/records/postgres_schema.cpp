#include "records/postgres_schema.h"

#include <algorithm>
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

// 2: the installation's station id on every run, and claims held by the
// station id and the Windows session as well: cloned computers and two
// sessions on one computer are stations of their own. Older rows have
// none. Claiming and using a claim become functions, the only way a
// station of the administrator's script changes them: they step a counter
// forward by one and mark the calling station's own open claim used, never
// anything else. Their search path is the tables' schema alone, so that
// they find no one else's objects when they run with their owner's rights.
constexpr const char* kStep2[] = {
    "ALTER TABLE runs ADD COLUMN station_id text NOT NULL DEFAULT ''",
    "ALTER TABLE serial_claims ADD COLUMN station_id text NOT NULL DEFAULT '',"
    " ADD COLUMN session_id bigint NOT NULL DEFAULT 0",
    "DROP INDEX serial_claims_open",
    "CREATE UNIQUE INDEX serial_claims_open_by_station"
    " ON serial_claims (code, computer, folder, station_id, session_id) WHERE state = 'open'",
    "SELECT pg_catalog.set_config('search_path',"
    " pg_catalog.quote_ident(pg_catalog.current_schema()) || ', pg_temp', true)",
    "CREATE FUNCTION tesvar_claim(p_code text, p_first bigint, p_computer text, p_folder text,"
    " p_station_id text, p_session_id bigint) RETURNS bigint"
    " LANGUAGE plpgsql SET search_path FROM CURRENT AS $$"
    " DECLARE v_next bigint; v_held bigint;"
    " BEGIN"
    " IF p_first IS NULL OR p_first < 0 OR p_first > 268435455 THEN"
    " RAISE EXCEPTION 'serial number % is outside 0 to 268435455', p_first; END IF;"
    " INSERT INTO serial_counters (code, next_serial) VALUES (p_code, p_first) ON CONFLICT (code) DO NOTHING;"
    " SELECT next_serial INTO v_next FROM serial_counters WHERE code = p_code FOR UPDATE;"
    // A counter without a number hands out none; the station says so.
    " IF v_next IS NULL THEN RETURN NULL; END IF;"
    " SELECT serial INTO v_held FROM serial_claims WHERE code = p_code AND computer = p_computer"
    " AND folder = p_folder AND station_id = p_station_id AND session_id = p_session_id AND state = 'open';"
    " IF FOUND THEN RETURN v_held; END IF;"
    " INSERT INTO serial_claims (code, serial, computer, folder, station_id, session_id, state)"
    " VALUES (p_code, v_next, p_computer, p_folder, p_station_id, p_session_id, 'open');"
    " UPDATE serial_counters SET next_serial = CASE WHEN v_next >= 268435455 THEN 0 ELSE v_next + 1 END"
    " WHERE code = p_code;"
    " RETURN v_next;"
    " END $$",
    "CREATE FUNCTION tesvar_use_claim(p_code text, p_serial bigint, p_computer text, p_folder text,"
    " p_station_id text, p_session_id bigint) RETURNS boolean"
    " LANGUAGE plpgsql SET search_path FROM CURRENT AS $$"
    " BEGIN"
    " UPDATE serial_claims SET state = 'used', used_utc = now() WHERE code = p_code AND serial = p_serial"
    " AND computer = p_computer AND folder = p_folder AND station_id = p_station_id"
    " AND session_id = p_session_id AND state = 'open';"
    " IF FOUND THEN RETURN true; END IF;"
    // Already used by this station: a repeat after a lost answer.
    " RETURN EXISTS (SELECT 1 FROM serial_claims WHERE code = p_code AND serial = p_serial"
    " AND computer = p_computer AND folder = p_folder AND station_id = p_station_id"
    " AND session_id = p_session_id AND state = 'used');"
    " END $$",
};

// 3: the product's fingerprint of each run, and the audit trail of every
// change of what is programmed, kept as the runs are.
constexpr const char* kStep3[] = {
    "ALTER TABLE runs ADD COLUMN fingerprint text NOT NULL DEFAULT ''",
    "CREATE TABLE audit_events ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " time_utc text COLLATE \"C\" NOT NULL,"
    " computer text NOT NULL,"
    " user_name text NOT NULL,"
    " folder text NOT NULL,"
    " station_id text NOT NULL,"
    " engineer boolean NOT NULL,"
    " event text NOT NULL,"
    " old_value text NOT NULL,"
    " new_value text NOT NULL)",
    "CREATE INDEX audit_events_by_time ON audit_events (time_utc, id)",
    "CREATE FUNCTION tesvar_audit_kept() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN RAISE EXCEPTION 'audit events are never changed or deleted'; END $$",
    "CREATE TRIGGER audit_events_kept BEFORE UPDATE OR DELETE ON audit_events"
    " FOR EACH ROW EXECUTE FUNCTION tesvar_audit_kept()",
};

// 4: what the line's dashboard asks, each from an index: the sites (one
// writer of one station) and their latest record, a span's records by
// result, a station's folder; and each code's serial numbers kept up to date
// by the server itself, since counting a year of them at every look would
// read every record. programmed counts the records that put the serial into
// a chip; a serial with none was only attempted: a gap. The trigger's row
// lock on the serial keeps two stations' counts apart; it runs with its
// owner's rights, so a station's role needs none on the two tables to
// program, and cannot change them.
constexpr const char* kStep4[] = {
    "CREATE INDEX runs_by_site ON runs (computer, station_id, writer_identity, time_utc, id)",
    "CREATE INDEX runs_by_result_time ON runs (result, time_utc, computer, station_id, writer_identity)",
    "CREATE INDEX audit_events_by_station ON audit_events (computer, station_id, id)",
    "CREATE TABLE serial_use ("
    " code text COLLATE \"C\" NOT NULL,"
    " serial bigint NOT NULL,"
    " programmed bigint NOT NULL,"
    " PRIMARY KEY (code, serial))",
    "CREATE INDEX serial_use_gaps ON serial_use (code, serial) WHERE programmed = 0",
    "CREATE INDEX serial_use_programmed ON serial_use (code, serial) WHERE programmed > 0",
    "CREATE TABLE serial_totals ("
    " code text COLLATE \"C\" PRIMARY KEY,"
    " used bigint NOT NULL,"
    " gaps bigint NOT NULL,"
    " decimal boolean NOT NULL)",
    "INSERT INTO serial_use (code, serial, programmed)"
    " SELECT code, serial, count(*) FILTER (WHERE result IS DISTINCT FROM 'failed') FROM runs GROUP BY code, serial",
    "INSERT INTO serial_totals (code, used, gaps, decimal)"
    " SELECT code, count(*) FILTER (WHERE programmed > 0), count(*) FILTER (WHERE programmed = 0),"
    " coalesce((SELECT serial_format = 1 FROM runs r WHERE r.code = u.code ORDER BY r.id DESC LIMIT 1), false)"
    " FROM serial_use u GROUP BY code",
    "SELECT pg_catalog.set_config('search_path',"
    " pg_catalog.quote_ident(pg_catalog.current_schema()) || ', pg_temp', true)",
    "CREATE FUNCTION tesvar_serial_use() RETURNS trigger"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$"
    " DECLARE v_add bigint; v_now bigint; v_new boolean;"
    " BEGIN"
    " IF TG_OP = 'INSERT' THEN"
    " v_add := CASE WHEN NEW.result IS DISTINCT FROM 'failed' THEN 1 ELSE 0 END;"
    " INSERT INTO serial_totals (code, used, gaps, decimal) VALUES (NEW.code, 0, 0, NEW.serial_format = 1)"
    " ON CONFLICT (code) DO NOTHING;"
    " INSERT INTO serial_use AS u (code, serial, programmed) VALUES (NEW.code, NEW.serial, v_add)"
    " ON CONFLICT (code, serial) DO UPDATE SET programmed = u.programmed + EXCLUDED.programmed"
    " RETURNING u.programmed, (u.xmax = 0) INTO v_now, v_new;"
    " UPDATE serial_totals SET"
    " used = used + CASE WHEN v_add = 1 AND v_now = 1 THEN 1 ELSE 0 END,"
    " gaps = gaps + CASE WHEN v_new AND v_add = 0 THEN 1 WHEN NOT v_new AND v_add = 1 AND v_now = 1 THEN -1 ELSE 0 END,"
    " decimal = (NEW.serial_format = 1)"
    " WHERE code = NEW.code;"
    " ELSIF OLD.result IS NULL AND NEW.result = 'failed' THEN"
    " UPDATE serial_use SET programmed = programmed - 1 WHERE code = NEW.code AND serial = NEW.serial"
    " RETURNING programmed INTO v_now;"
    " IF v_now = 0 THEN UPDATE serial_totals SET used = used - 1, gaps = gaps + 1 WHERE code = NEW.code; END IF;"
    " END IF;"
    " RETURN NULL;"
    " END $$",
    "CREATE TRIGGER runs_serial_use AFTER INSERT OR UPDATE OF result ON runs"
    " FOR EACH ROW EXECUTE FUNCTION tesvar_serial_use()",
};

// 5: good and failed chips per project and quarter hour of UTC (see
// records/chip_tallies.h), kept by the server in the outcome's own
// transaction for today's figure after every chip, and filled once here.
// The trigger runs with its owner's rights, as the serial numbers' does.
constexpr const char* kStep5[] = {
    "CREATE TABLE chip_tallies ("
    " project text NOT NULL,"
    " bucket text COLLATE \"C\" NOT NULL,"
    " ok bigint NOT NULL,"
    " failed bigint NOT NULL,"
    " PRIMARY KEY (project, bucket))",
    "CREATE FUNCTION tesvar_tally_bucket(p_time text) RETURNS text LANGUAGE sql IMMUTABLE AS $$"
    " SELECT CASE WHEN length(p_time) >= 16 AND substr(p_time, 14, 1) = ':' AND substr(p_time, 15, 2) ~ '^[0-5][0-9]$'"
    " THEN substr(p_time, 1, 14) || lpad((substr(p_time, 15, 2)::integer / 15 * 15)::text, 2, '0')"
    " ELSE substr(p_time, 1, 13) END $$",
    "INSERT INTO chip_tallies (project, bucket, ok, failed)"
    " SELECT project, tesvar_tally_bucket(time_utc), count(*) FILTER (WHERE result = 'ok'),"
    " count(*) FILTER (WHERE result = 'failed') FROM runs WHERE result IS NOT NULL GROUP BY 1, 2",
    "SELECT pg_catalog.set_config('search_path',"
    " pg_catalog.quote_ident(pg_catalog.current_schema()) || ', pg_temp', true)",
    "CREATE FUNCTION tesvar_chip_tally() RETURNS trigger"
    " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$"
    " BEGIN"
    " INSERT INTO chip_tallies AS t (project, bucket, ok, failed) VALUES (NEW.project,"
    " tesvar_tally_bucket(NEW.time_utc), CASE WHEN NEW.result = 'ok' THEN 1 ELSE 0 END,"
    " CASE WHEN NEW.result = 'failed' THEN 1 ELSE 0 END)"
    " ON CONFLICT (project, bucket) DO UPDATE SET ok = t.ok + EXCLUDED.ok, failed = t.failed + EXCLUDED.failed;"
    " RETURN NULL;"
    " END $$",
    // A finished record never changes (runs_kept): each outcome fires once.
    "CREATE TRIGGER runs_chip_tally AFTER INSERT OR UPDATE OF result ON runs"
    " FOR EACH ROW WHEN (NEW.result IS NOT NULL) EXECUTE FUNCTION tesvar_chip_tally()",
};

// 6: the automated handler's cycle of each chip and the site's number in
// it, so that a start repeated after a lost answer is answered from the
// records; the index holds only the chips of a cycle.
constexpr const char* kStep6[] = {
    "ALTER TABLE runs ADD COLUMN cycle_id text COLLATE \"C\" NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN cycle_site integer NOT NULL DEFAULT 0",
    "CREATE INDEX runs_by_cycle ON runs (cycle_id, cycle_site, id) WHERE cycle_id <> ''",
};

constexpr std::array<std::span<const char* const>, kSchemaVersion> kSteps = {kStep1, kStep2, kStep3, kStep4,
                                                                              kStep5, kStep6};

}  // namespace

std::span<const char* const> MigrationStep(int32_t version) { return kSteps[static_cast<size_t>(version)]; }

}  // namespace postgres

namespace {

// Every format's statements and the format's stamp, without the transaction.
std::string TablesStatements() {
  std::string statements;
  for (int32_t step = 0; step < postgres::kSchemaVersion; ++step) {
    for (const char* statement : postgres::MigrationStep(step)) {
      statements += statement;
      statements += ";\n";
    }
  }
  statements += "INSERT INTO tesvar_schema (version) VALUES (" + std::to_string(postgres::kSchemaVersion) + ");\n";
  return statements;
}

constexpr const char* kClaimFunctions =
    "tesvar_claim(text, bigint, text, text, text, bigint), tesvar_use_claim(text, bigint, text, text, text, bigint)";

}  // namespace

std::string PostgresSchemaScript() {
  return "-- Tesvar production records and line serial numbers, format " + std::to_string(postgres::kSchemaVersion) +
         ", for PostgreSQL.\n"
         "-- Run once in the line's database by its owner, e.g. psql -v ON_ERROR_STOP=1 -f schema.sql;\n"
         "-- then grant the stations' user SELECT, INSERT, UPDATE on tesvar_schema, runs,\n"
         "-- serial_counters, serial_claims and audit_events, and SELECT on serial_use,\n"
         "-- serial_totals and chip_tallies (the dashboard's and today's figures).\n"
         "BEGIN;\n" +
         TablesStatements() + "COMMIT;\n";
}

bool IsPlainRoleName(std::string_view role) {
  if (role.empty() || role.size() > 63 || (role[0] >= '0' && role[0] <= '9')) return false;
  return std::all_of(role.begin(), role.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::optional<std::string> PostgresLeastPrivilegeScript(std::string_view stationRole) {
  if (!IsPlainRoleName(stationRole)) return std::nullopt;
  const std::string role = "\"" + std::string(stationRole) + "\"";
  const std::string functions = kClaimFunctions;
  return "-- Tesvar production records and line serial numbers, format " + std::to_string(postgres::kSchemaVersion) +
         ", for PostgreSQL,\n"
         "-- with the least rights for the stations' role " + role + ".\n"
         "-- Run once in the line's database by the administrator role that is to own the tables\n"
         "-- (not the stations' role), e.g. psql -v ON_ERROR_STOP=1 -f schema.sql.\n"
         "BEGIN;\n" +
         TablesStatements() +
         "REVOKE ALL ON tesvar_schema, runs, serial_counters, serial_claims, audit_events, serial_use, serial_totals,"
         " chip_tallies FROM PUBLIC;\n"
         "GRANT SELECT ON tesvar_schema, runs, audit_events, serial_use, serial_totals, chip_tallies TO " + role + ";\n"
         "GRANT INSERT (attempt_key, time_utc, computer, user_name, version, project, mcu, package, writer_name,"
         " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, station_id,"
         " fingerprint, cycle_id, cycle_site) ON runs TO " + role + ";\n"
         "GRANT INSERT (time_utc, computer, user_name, folder, station_id, engineer, event, old_value, new_value)"
         " ON audit_events TO " + role + ";\n"
         "GRANT UPDATE (result, error, message, downloaded, duration_ms) ON runs TO " + role + ";\n"
         "ALTER FUNCTION tesvar_claim(text, bigint, text, text, text, bigint) SECURITY DEFINER;\n"
         "ALTER FUNCTION tesvar_use_claim(text, bigint, text, text, text, bigint) SECURITY DEFINER;\n"

         "REVOKE ALL ON FUNCTION " + functions + " FROM PUBLIC;\n"
         "GRANT EXECUTE ON FUNCTION " + functions + " TO " + role + ";\n"
         "COMMIT;\n";
}

}  // namespace tesvar::records
