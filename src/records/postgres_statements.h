#pragma once
// The statements the station runs on the line's PostgreSQL server, apart
// from the ODBC store so that a test can ask the server how it runs those on
// the path of every chip. Values go in as ODBC's positional markers.
namespace tesvar::records::postgres_sql {

// Every station takes this lock before it looks at the format, so that two
// stations starting on a new database do not both create the tables.
inline constexpr const char* kFormatLock = "SELECT pg_advisory_xact_lock(1416852050)";
inline constexpr const char* kHasFormat = "SELECT to_regclass('tesvar_schema') IS NOT NULL";
inline constexpr const char* kReadFormat = "SELECT version FROM tesvar_schema";

// A session is named by its server process and when it started: a later
// session may get the same process number, never the same start as well.
inline constexpr const char* kThisSession =
    "SELECT pid::text, backend_start::text FROM pg_stat_activity WHERE pid = pg_backend_pid()";
inline constexpr const char* kEndSession =
    "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE pid = ?::integer AND backend_start::text = ?";

inline constexpr const char* kInsert =
    "INSERT INTO runs (attempt_key, time_utc, computer, user_name, version, project, mcu, package, writer_name,"
    " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, station_id, fingerprint,"
    " cycle_id, cycle_site)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (attempt_key) DO NOTHING RETURNING id";
inline constexpr const char* kAttemptByKey = "SELECT id FROM runs WHERE attempt_key = ?";
inline constexpr const char* kFinish =
    "UPDATE runs SET result = ?, error = ?, message = ?, downloaded = ?, duration_ms = ?"
    " WHERE id = ? AND result IS NULL";
inline constexpr const char* kOutcomeOf = "SELECT result, error, message, downloaded, duration_ms FROM runs WHERE id = ?";
// An attempt without an outcome may have programmed the chip: it counts.
inline constexpr const char* kFindProgrammed =
    "SELECT id, time_utc, computer, result FROM runs"
    " WHERE code = ? AND serial = ? AND (result IS NULL OR result = 'ok') AND attempt_key <> ?"
    " ORDER BY id LIMIT 1";
inline constexpr const char* kOwnsRuns =
    "SELECT pg_has_role(current_user, tableowner, 'USAGE') FROM pg_tables"
    " WHERE schemaname = current_schema() AND tablename = 'runs'";
inline constexpr const char* kHoldIdentity = "SELECT pg_try_advisory_lock(hashtextextended(?, 1416852052))";
// The session holding an identity's lock (a bigint key shows as its two
// halves, objsubid 1), and this session's own client address beside it.
inline constexpr const char* kIdentityHolder =
    "WITH k AS (SELECT hashtextextended(?, 1416852052) AS key)"
    " SELECT a.pid::text, coalesce(a.backend_start::text, ''),"
    " coalesce(to_char(a.backend_start, 'YYYY-MM-DD HH24:MI:SS OF'), ''), coalesce(host(a.client_addr), ''),"
    " coalesce(a.application_name, ''), coalesce(host(inet_client_addr()), '')"
    " FROM k, pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid"
    " WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1"
    " AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())"
    " AND l.classid::bigint = (k.key >> 32) & 4294967295 AND l.objid::bigint = k.key & 4294967295 LIMIT 1";
// Session settings go in as bound values, never as text of a statement.
inline constexpr const char* kMarkSession = "SELECT set_config('application_name', ?, false)";
inline constexpr const char* kKeepalives =
    "SELECT set_config('tcp_keepalives_idle', ?, false), set_config('tcp_keepalives_interval', ?, false),"
    " set_config('tcp_keepalives_count', ?, false), set_config('tcp_user_timeout', ?, false)";
inline constexpr const char* kChipLock = "SELECT pg_advisory_xact_lock(1416852051, hashtext(?))";
inline constexpr const char* kUsedSerials =
    "SELECT DISTINCT serial FROM runs"
    " WHERE code = ? AND serial >= ? AND (result IS NULL OR result = 'ok') ORDER BY serial LIMIT 1000";
// Today's good chips after each chip, from the tallies (records/chip_tallies.h):
// project, wholeFrom, wholeTo; from, wholeFrom, project; wholeTo, to,
// project. The span's whole buckets plus the records of its parts of one.
inline constexpr const char* kCountOk =
    "SELECT (coalesce((SELECT sum(ok) FROM chip_tallies WHERE project = ? AND bucket >= ? AND bucket < ?), 0)"
    " + (SELECT count(*) FROM runs WHERE time_utc >= ? AND time_utc < ? AND project = ? AND result = 'ok')"
    " + (SELECT count(*) FROM runs WHERE time_utc >= ? AND time_utc < ? AND project = ? AND result = 'ok'))::bigint";
// Pages in (time_utc, id) order: each page is its own short transaction and
// holds no snapshot open while the caller writes the export.
inline constexpr const char* kRecordsAfter =
    "SELECT id, time_utc, computer, user_name, version, project, mcu, package, writer_name, writer_kind,"
    " writer_port, writer_identity, code, serial, serial_text, serial_format, result, error, message,"
    " downloaded, duration_ms, station_id, fingerprint FROM runs WHERE (time_utc, id) > (?, ?)"
    " ORDER BY time_utc, id LIMIT 2000";
// A handler's cycle: the latest record of each of its sites, from the
// cycle's own index.
inline constexpr const char* kChipsOfCycle =
    "SELECT DISTINCT ON (cycle_site) cycle_site, result, serial_text, error, message FROM runs"
    " WHERE cycle_id = ? AND cycle_id <> '' ORDER BY cycle_site, id DESC";
inline constexpr const char* kAddAudit =
    "INSERT INTO audit_events (time_utc, computer, user_name, folder, station_id, engineer, event, old_value,"
    " new_value) VALUES (?, ?, ?, ?, ?, ?::integer <> 0, ?, ?, ?)";
inline constexpr const char* kAuditAfter =
    "SELECT id, time_utc, computer, user_name, folder, station_id, CASE WHEN engineer THEN 1 ELSE 0 END, event,"
    " old_value, new_value FROM audit_events WHERE (time_utc, id) > (?, ?) ORDER BY time_utc, id LIMIT 2000";
// The sites by a loose walk of runs_by_site, one seek per site, and each
// site's latest record.
inline constexpr const char* kLatestPerSite =
    "WITH RECURSIVE sites AS ("
    " (SELECT computer, station_id, writer_identity FROM runs ORDER BY computer, station_id, writer_identity LIMIT 1)"
    " UNION ALL SELECT n.computer, n.station_id, n.writer_identity FROM sites s CROSS JOIN LATERAL"
    " (SELECT computer, station_id, writer_identity FROM runs r"
    " WHERE (r.computer, r.station_id, r.writer_identity) > (s.computer, s.station_id, s.writer_identity)"
    " ORDER BY computer, station_id, writer_identity LIMIT 1) n)"
    " SELECT s.computer, s.station_id, s.writer_identity, l.writer_name, l.writer_port, l.time_utc, l.code,"
    " l.serial_text, l.result, l.version, l.fingerprint, CASE WHEN l.cycle_id <> '' THEN 1 ELSE 0 END"
    " FROM sites s CROSS JOIN LATERAL"
    " (SELECT writer_name, writer_port, time_utc, code, serial_text, result, version, fingerprint, cycle_id FROM runs r"
    " WHERE r.computer = s.computer AND r.station_id = s.station_id AND r.writer_identity = s.writer_identity"
    " ORDER BY time_utc DESC, id DESC LIMIT 1) l";
// The spans' bounds go in as one text array; a record's span is its bucket.
inline constexpr const char* kCountPerSite =
    "SELECT computer, station_id, writer_identity, width_bucket(time_utc COLLATE \"C\", CAST(? AS text[])) - 1,"
    " result, count(*) FROM runs WHERE result IN ('ok', 'failed') AND time_utc >= ? AND time_utc < ?"
    " GROUP BY 1, 2, 3, 4, 5";
inline constexpr const char* kCountUnknownPerSite =
    "SELECT computer, station_id, writer_identity, width_bucket(time_utc COLLATE \"C\", CAST(? AS text[])) - 1,"
    " result, count(*) FROM runs WHERE result IS NULL AND time_utc >= ? AND time_utc < ?"
    " GROUP BY 1, 2, 3, 4, 5";
inline constexpr const char* kCountFailures =
    "SELECT error, message, count(*) FROM runs WHERE result = 'failed' AND time_utc >= ? AND time_utc < ?"
    " GROUP BY error, message";
inline constexpr const char* kTallySerials =
    "SELECT t.code, t.used, t.gaps, CASE WHEN t.decimal THEN 1 ELSE 0 END,"
    " (SELECT min(serial) FROM serial_use u WHERE u.code = t.code AND u.programmed > 0),"
    " (SELECT max(serial) FROM serial_use u WHERE u.code = t.code AND u.programmed > 0),"
    " (SELECT string_agg(serial::text, ',' ORDER BY serial) FROM (SELECT serial FROM serial_use g"
    " WHERE g.code = t.code AND g.programmed = 0 ORDER BY serial LIMIT ?) gaps)"
    " FROM serial_totals t ORDER BY t.code";
inline constexpr const char* kLatestFolders =
    "SELECT DISTINCT ON (computer, station_id) computer, station_id, folder FROM audit_events"
    " WHERE folder <> '' ORDER BY computer, station_id, id DESC";
inline constexpr const char* kLatestAudit =
    "SELECT id, time_utc, computer, user_name, folder, station_id, CASE WHEN engineer THEN 1 ELSE 0 END, event,"
    " old_value, new_value FROM audit_events ORDER BY time_utc DESC, id DESC LIMIT ?";
// The server's functions: the counter's row lock makes every claim of a
// code wait for the one before it, so two stations never see the same next
// serial; a claim is used only by the station that holds it.
inline constexpr const char* kClaim = "SELECT tesvar_claim(?, ?, ?, ?, ?, ?)";
inline constexpr const char* kUseClaim = "SELECT tesvar_use_claim(?, ?, ?, ?, ?, ?)";

// Run for every chip: press, guard, claim, attempt, outcome, use, today's
// figure, audit event. The server functions and triggers they call run
// statements of their own, which the test reads from the server.
inline constexpr const char* kChipPathStatements[] = {
    kChipLock, kInsert, kAttemptByKey, kFinish, kOutcomeOf, kFindProgrammed, kUsedSerials,
    kCountOk,  kAddAudit, kClaim,      kUseClaim,
};
// Run at each start of a handler's cycle, bounded by the cycle.
inline constexpr const char* kCycleStatements[] = {kChipsOfCycle};

}  // namespace tesvar::records::postgres_sql
