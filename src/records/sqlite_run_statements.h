#pragma once
// The statements of the SQLite record store, apart so that a test can ask
// SQLite how it runs those on the path of every chip.
namespace tesvar::records::sqlite_sql {

inline constexpr const char* kInsert =
    "INSERT INTO runs (time_utc, computer, user_name, version, project, mcu, package, writer_name,"
    " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, station_id, fingerprint,"
    " cycle_id, cycle_site)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
inline constexpr const char* kFinish =
    "UPDATE runs SET result = ?2, error = ?3, message = ?4, downloaded = ?5, duration_ms = ?6"
    " WHERE id = ?1 AND result IS NULL";
inline constexpr const char* kIsFinished = "SELECT result IS NOT NULL FROM runs WHERE id = ?1";
// An attempt without an outcome may have programmed the chip: it counts.
inline constexpr const char* kFindProgrammed =
    "SELECT id, time_utc, computer, result FROM runs"
    " WHERE code = ?1 AND serial = ?2 AND (result IS NULL OR result = 'ok') ORDER BY id LIMIT 1";
// A serial number whose good record went to an archive file stays used.
inline constexpr const char* kFindArchived =
    "SELECT archived_chips.record_id, archived_chips.time_utc, archived_chips.computer, coalesce(archives.path, '')"
    " FROM archived_chips LEFT JOIN archives ON archives.id = archived_chips.archive"
    " WHERE archived_chips.code = ?1 AND archived_chips.serial = ?2";
inline constexpr const char* kUsedSerials =
    "SELECT serial FROM runs"
    " WHERE code = ?1 AND serial >= ?2 AND (result IS NULL OR result = 'ok')"
    " UNION SELECT serial FROM archived_chips WHERE code = ?1 AND serial >= ?2 ORDER BY 1";
// Today's good chips after each chip, from the tallies (records/chip_tallies.h):
// the whole buckets [?2, ?4) plus the records in [?3, ?2) and [?4, ?5),
// each part bounded by a quarter hour of time, never by every good record
// ever made, whatever the statistics say.
inline constexpr const char* kCountOk =
    "SELECT coalesce((SELECT sum(ok) FROM chip_tallies WHERE project = ?1 AND bucket >= ?2 AND bucket < ?4), 0)"
    " + (SELECT count(*) FROM runs INDEXED BY runs_by_time"
    " WHERE time_utc >= ?3 AND time_utc < ?2 AND project = ?1 AND result = 'ok')"
    " + (SELECT count(*) FROM runs INDEXED BY runs_by_time"
    " WHERE time_utc >= ?4 AND time_utc < ?5 AND project = ?1 AND result = 'ok')";
inline constexpr const char* kRecordsFrom =
    "SELECT id, time_utc, computer, user_name, version, project, mcu, package, writer_name, writer_kind,"
    " writer_port, writer_identity, code, serial, serial_text, serial_format, result, error, message,"
    " downloaded, duration_ms, station_id, fingerprint FROM runs WHERE time_utc >= ?1 ORDER BY time_utc, id";
// A handler's cycle: the latest record of each of its sites (SQLite takes
// the other columns from the row of max(id)), from the cycle's own index,
// its condition repeated so that SQLite may use it.
inline constexpr const char* kChipsOfCycle =
    "SELECT cycle_site, result, serial_text, error, message, max(id) FROM runs INDEXED BY runs_by_cycle"
    " WHERE cycle_id = ?1 AND cycle_id <> '' GROUP BY cycle_site ORDER BY cycle_site";
inline constexpr const char* kAddAudit =
    "INSERT INTO audit_events (time_utc, computer, user_name, folder, station_id, engineer, event, old_value,"
    " new_value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
inline constexpr const char* kAuditFrom =
    "SELECT time_utc, computer, user_name, folder, station_id, engineer, event, old_value, new_value"
    " FROM audit_events WHERE time_utc >= ?1 ORDER BY time_utc, id";

// Run for every chip: press, guard, attempt, outcome, today's count.
inline constexpr const char* kChipPathStatements[] = {kInsert, kFinish, kIsFinished, kFindProgrammed, kFindArchived,
                                                      kUsedSerials, kCountOk, kAddAudit};
// Run at each start of a handler's cycle, bounded by the cycle.
inline constexpr const char* kCycleStatements[] = {kChipsOfCycle};

}  // namespace tesvar::records::sqlite_sql
