#pragma once
// The production records in an SQLite file (the default store): WAL, full
// synchronous commits, so a committed record survives a crash or power cut.
#include <memory>
#include <string>

#include "records/record_store.h"

namespace tesvar::records {

struct SqliteStoreOptions {
  int busyTimeoutMs = 5000;  // how long a call waits for another station writing the same file
  // Reads every page before opening. Years of records take seconds to read,
  // so the station's own open checks the header, the application id and the
  // schema version only, and leaves the whole check to `TesvarCmd records
  // check` and the installation check.
  bool checkEveryPage = false;
  // Serial numbers are claimed from the file (a gang's sites share it);
  // otherwise the station steps its own.
  bool serialClaims = false;
  // A file of an older format is copied beside itself (sqlite::BackupPath)
  // before it is brought up to date; off, it is brought up to date in place.
  bool backupBeforeMigrating = true;
  // A station that programs chips with the records: it holds its share of
  // the file's presence lock (records/sqlite_presence.h) while the store is
  // open, so that no archive moves records meanwhile.
  bool stationPresence = false;
};

// Opens the records at a UTF-8 file path, creating the file (not its folder:
// see CreateParentFolders) or bringing an older format up to date. A folder,
// a file that is no database, one of another program or of a newer station
// (and with checkEveryPage a damaged one) is refused with the reason and left
// exactly as it was, as is an older file whose copy or migration fails. The store serves one
// thread at a time.
StoreStatus OpenSqliteRecordStore(const std::string& path, const SqliteStoreOptions& options,
                                  std::unique_ptr<RecordStore>& store);

}  // namespace tesvar::records
