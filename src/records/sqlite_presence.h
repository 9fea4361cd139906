#pragma once
// Who works on a records file: every station that has it open holds a shared
// lock on a small file beside it, and a move of records to an archive holds
// that file's exclusive lock. So an archive never starts while a station
// runs, and no station starts while an archive moves records. The locks are
// SQLite's own file locks: the system lets them go when a process ends,
// killed or not.
#include <memory>
#include <string>

#include "records/sqlite_connection.h"
#include "records/store_status.h"

namespace tesvar::records {

class RecordsPresence {
 public:
  explicit RecordsPresence(sqlite::Database db) : db_(std::move(db)) {}
  ~RecordsPresence();
  RecordsPresence(const RecordsPresence&) = delete;
  RecordsPresence& operator=(const RecordsPresence&) = delete;

 private:
  sqlite::Database db_;
};

// "<records file>-stations".
std::string PresenceFilePath(const std::string& recordsPath);

// A station's share; InUse while an archive moves the records.
StoreStatus HoldStationPresence(const std::string& recordsPath, std::unique_ptr<RecordsPresence>& held);

// The archive's sole hold; InUse while a station has the records open.
StoreStatus HoldArchiveLock(const std::string& recordsPath, std::unique_ptr<RecordsPresence>& held);

}  // namespace tesvar::records
