/*
 * Looks at a records file read-only, in order of rising cost: presence and size from the file
 * system, then the header, then the schema version, and on request an integrity check of the whole
 * database. The first problem ends the look, and fields filled before it keep their values. A
 * missing file is a success with everything at its default.
 */
#include "records/sqlite_inspection.h"

#include <filesystem>

#include "records/sqlite_connection.h"
#include "records/sqlite_schema.h"
#include "records/store_path.h"

namespace tesvar::records {

StoreStatus InspectSqliteRecords(const std::string& path, bool everyPage, RecordsInspection& found) {
  found = {};
  std::error_code error;
  const std::filesystem::path file = PathFromUtf8(path);
  if (!std::filesystem::exists(file, error)) return StoreStatus::Success();
  if (std::filesystem::is_directory(file, error)) {
    return StoreStatus::Failure(StoreCode::Unavailable, path + ": is a folder, not a file");
  }
  found.exists = true;
  found.bytes = std::filesystem::file_size(file, error);
  if (StoreStatus s = sqlite::CheckFileHeader(path); !s.Ok()) return s;
  if (found.bytes == 0) return StoreStatus::Success();
  sqlite::Database db;
  if (StoreStatus s = sqlite::OpenDatabase(path, SQLITE_OPEN_READONLY, 5000, db); !s.Ok()) return s;
  sqlite::Statement version;
  int result = version.Prepare(db.get(), "PRAGMA user_version");
  if (result == SQLITE_OK) result = version.Step();
  if (result != SQLITE_ROW) return sqlite::Failure(db.get(), result, path, "cannot read the format");
  found.schemaVersion = static_cast<int32_t>(version.Int(0));
  if (!everyPage) return StoreStatus::Success();
  sqlite::Statement check;
  // The argument 1 stops at the first problem, whose text becomes the verdict; an intact file
  // gives one row that says ok.
  result = check.Prepare(db.get(), "PRAGMA integrity_check(1)");
  if (result == SQLITE_OK) result = check.Step();
  if (result != SQLITE_ROW) return sqlite::Failure(db.get(), result, path, "cannot read the records");
  if (const std::string verdict = check.Text(0); verdict != "ok") {
    return StoreStatus::Failure(StoreCode::Damaged, path + ": the records are damaged (" + verdict + ")");
  }
  return StoreStatus::Success();
}

}  // namespace tesvar::records
