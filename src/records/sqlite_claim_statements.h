#pragma once
// The statements of the SQLite serial claims, apart so that a test can ask
// SQLite how it runs each one a chip's claim, use or return runs.
namespace tesvar::records::sqlite_claims_sql {

// Outside the records' numbered formats: a file without them is still one
// every station reads, and the first claim adds them.
inline constexpr const char* kTables =
    "CREATE TABLE IF NOT EXISTS serial_counters ("
    " code TEXT PRIMARY KEY,"
    " next_serial INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS serial_claims ("
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " computer TEXT NOT NULL,"
    " folder TEXT NOT NULL,"
    " site TEXT NOT NULL,"
    " state TEXT NOT NULL CHECK (state IN ('open', 'used')),"
    " claimed_utc TEXT NOT NULL,"
    " used_utc TEXT,"
    " PRIMARY KEY (code, serial));"
    "CREATE UNIQUE INDEX IF NOT EXISTS serial_claims_open"
    " ON serial_claims (code, computer, folder, site) WHERE state = 'open';"
    "CREATE TABLE IF NOT EXISTS serial_returns ("
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " returned_utc TEXT NOT NULL,"
    " PRIMARY KEY (code, serial));";

inline constexpr const char* kCreateCounter =
    "INSERT INTO serial_counters (code, next_serial) VALUES (?1, ?2) ON CONFLICT (code) DO NOTHING";
inline constexpr const char* kCounter = "SELECT next_serial FROM serial_counters WHERE code = ?1";
inline constexpr const char* kStepCounter = "UPDATE serial_counters SET next_serial = ?2 WHERE code = ?1";
inline constexpr const char* kOpenClaim =
    "SELECT serial FROM serial_claims"
    " WHERE code = ?1 AND computer = ?2 AND folder = ?3 AND site = ?4 AND state = 'open'";
inline constexpr const char* kUseClaim =
    "UPDATE serial_claims SET state = 'used', used_utc = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
    " WHERE code = ?1 AND serial = ?2 AND computer = ?3 AND folder = ?4 AND site = ?5 AND state = 'open'";
inline constexpr const char* kClaimOf =
    "SELECT state, computer, folder, site FROM serial_claims WHERE code = ?1 AND serial = ?2";
// A record that may have put the serial number into a chip: good, or an
// attempt whose outcome never came.
// A good record moved to an archive file leaves its serial number in
// archived_chips.
inline constexpr const char* kProgrammed =
    "SELECT 1 FROM runs WHERE code = ?1 AND serial = ?2 AND (result IS NULL OR result = 'ok')"
    " UNION ALL SELECT 1 FROM archived_chips WHERE code = ?1 AND serial = ?2 LIMIT 1";
inline constexpr const char* kDropOpenClaim =
    "DELETE FROM serial_claims"
    " WHERE code = ?1 AND serial = ?2 AND computer = ?3 AND folder = ?4 AND site = ?5 AND state = 'open'";
// A given-back serial that a record has put into a chip since (the single
// station programs without claims): never handed out, dropped. Pinned to
// the code's returns: with statistics of a table of few rows SQLite would
// rather scan it, and the table can grow with a lot's failures.
inline constexpr const char* kDropProgrammedReturns =
    "DELETE FROM serial_returns INDEXED BY sqlite_autoindex_serial_returns_1 WHERE code = ?1 AND (EXISTS (SELECT 1 FROM runs"
    " WHERE runs.code = serial_returns.code AND runs.serial = serial_returns.serial"
    " AND (runs.result IS NULL OR runs.result = 'ok')) OR EXISTS (SELECT 1 FROM archived_chips"
    " WHERE archived_chips.code = serial_returns.code AND archived_chips.serial = serial_returns.serial))";
inline constexpr const char* kLowestReturn = "SELECT min(serial) FROM serial_returns WHERE code = ?1";
inline constexpr const char* kTakeReturn = "DELETE FROM serial_returns WHERE code = ?1 AND serial = ?2";
// The serial numbers from the counter on that a chip may carry or a claim
// holds, ascending, read from the indexes: the counter jumps past what the
// single station programmed without a claim, in one read.
inline constexpr const char* kTakenFrom =
    "SELECT serial FROM runs WHERE code = ?1 AND serial >= ?2 AND (result IS NULL OR result = 'ok')"
    " UNION SELECT serial FROM serial_claims WHERE code = ?1 AND serial >= ?2"
    " UNION SELECT serial FROM archived_chips WHERE code = ?1 AND serial >= ?2 ORDER BY 1";
inline constexpr const char* kFinish =
    "UPDATE runs SET result = ?2, error = ?3, message = ?4, downloaded = ?5, duration_ms = ?6"
    " WHERE id = ?1 AND result IS NULL";
inline constexpr const char* kInsertClaim =
    "INSERT INTO serial_claims (code, serial, computer, folder, site, state, claimed_utc)"
    " VALUES (?1, ?2, ?3, ?4, ?5, 'open', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
inline constexpr const char* kInsertReturn =
    "INSERT INTO serial_returns (code, serial, returned_utc) VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

// Run for a chip's claim, use and return.
inline constexpr const char* kChipPathStatements[] = {
    kCreateCounter, kCounter,       kStepCounter,          kOpenClaim,   kUseClaim,   kClaimOf,
    kProgrammed,    kDropOpenClaim, kDropProgrammedReturns, kLowestReturn, kTakeReturn, kTakenFrom,
    kFinish,        kInsertClaim,   kInsertReturn,
};

}  // namespace tesvar::records::sqlite_claims_sql
