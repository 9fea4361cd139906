#pragma once
// The records' tables on a PostgreSQL server (line mode): the same runs and
// columns as the SQLite file, plus the serial numbers the line hands out.
// The format carries a version in its own table; a station brings an older
// format forward and refuses a newer one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesvar::records {

namespace postgres {

inline constexpr int32_t kSchemaVersion = 6;

// The table that holds the format's version, one row.
inline constexpr const char* kVersionTable = "tesvar_schema";

// The statements that bring format `version` to `version + 1`, one
// statement each, run in the migration's one transaction. Released steps
// never change.
std::span<const char* const> MigrationStep(int32_t version);

// Ends a migration from nothing, or from an older format.
inline constexpr const char* kStampNew = "INSERT INTO tesvar_schema (version) VALUES (?)";
inline constexpr const char* kStampMigrated = "UPDATE tesvar_schema SET version = ?";

}  // namespace postgres

// The whole script an administrator runs once (psql -f) so that the
// stations' database user needs no right to create tables: the statements
// the station itself runs on first use, in one transaction.
std::string PostgresSchemaScript();

// A role name the administrator's script can name as it stands: 1 to 63
// lower-case letters, digits and underscores, not starting with a digit.
bool IsPlainRoleName(std::string_view role);

// The administrator's script for a line whose stations must not be able to
// lose records: the tables as PostgresSchemaScript makes them, owned by the
// role that runs it, and for `stationRole` only what a station needs: read,
// insert attempts, write an attempt's outcome (once: the database refuses
// a second), and claim and use serial numbers through functions that run
// with the owner's rights and never rewind a counter or move a used claim.
// Nothing for a role name that is not plain.
std::optional<std::string> PostgresLeastPrivilegeScript(std::string_view stationRole);

}  // namespace tesvar::records
