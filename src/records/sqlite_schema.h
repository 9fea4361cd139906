#pragma once
// The records' file format: the application id that marks a file as the
// station's, the schema version, and the steps that bring any older file to
// the current version.
#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "records/store_status.h"

namespace tesvar::records::sqlite {

// "TsvR": written once, when the file is created.
inline constexpr int32_t kApplicationId = 0x54737652;
inline constexpr int32_t kSchemaVersion = 6;

// Judges a file from its first 100 bytes, without opening it as a database,
// so that nothing (not even a lock or journal file) touches a file that is
// not the station's. An empty file is new and ok.
StoreStatus CheckFileHeader(const std::string& path);

// Brings the schema of an open, writable file to kSchemaVersion in one
// transaction, refusing a file of another program or of a newer station.
StoreStatus MigrateSchema(sqlite3* db, const std::string& path);

}  // namespace tesvar::records::sqlite
