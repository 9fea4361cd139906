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
inline constexpr int32_t kSchemaVersion = 8;

// Judges a file from its first 100 bytes, without opening it as a database,
// so that nothing (not even a lock or journal file) touches a file that is
// not the station's. An empty file is new and ok.
StoreStatus CheckFileHeader(const std::string& path);

// What opening did to a file of an older format; fromVersion 0: nothing.
struct Migration {
  int32_t fromVersion = 0;
  std::string backup;  // the copy made first, beside the file; empty: none
};

// "<path>.format<version>.bak": the copy of a file of that format kept
// before it was brought up to date.
std::string BackupPath(const std::string& path, int32_t version);

// Brings the schema of an open, writable file to kSchemaVersion in one
// transaction, refusing a file of another program or of a newer station.
// With keepBackup an older file is first copied to BackupPath, in the same
// transaction, so the copy is the file exactly as the older station left
// it; when the copy or a step fails, the file is left as it was and no copy
// stays.
StoreStatus MigrateSchema(sqlite3* db, const std::string& path, bool keepBackup, Migration& done);

}  // namespace tesvar::records::sqlite
