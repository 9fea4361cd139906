#pragma once
// The dashboard's questions to the station's SQLite file, each answered from
// an index of the records' format 5.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "records/audit_event.h"
#include "records/line_tallies.h"
#include "records/sqlite_connection.h"
#include "records/store_status.h"

namespace tesvar::records {

class SqliteLineTallies {
 public:
  // Prepares every statement on an open database, which must outlive this.
  StoreStatus Prepare(sqlite3* db, const std::string& path);

  StoreStatus LatestPerSite(std::vector<SiteLatest>& latest);
  StoreStatus CountPerSite(const std::vector<std::string>& bounds, bool withUnknown, std::vector<SiteCount>& counts);
  StoreStatus CountFailures(const std::string& fromUtc, const std::string& toUtc, std::vector<FailureTally>& failures);
  StoreStatus TallySerials(size_t listedGaps, std::vector<SerialTally>& serials);
  StoreStatus LatestFolders(std::vector<StationFolder>& folders);
  StoreStatus LatestAuditEvents(size_t count, std::vector<AuditEvent>& events);

 private:
  StoreStatus Sites(std::vector<SiteKey>& sites);
  StoreStatus Count(const SiteKey& site, RunResult result, const std::string& fromUtc, const std::string& toUtc,
                    uint64_t& count);
  StoreStatus Failure(int result, std::string_view what) const;

  sqlite3* db_ = nullptr;
  std::string path_;
  sqlite::Statement firstSite_, nextSite_, siteLatest_, count_, siteFailures_, serialCodes_, serialRange_,
      serialGaps_, folders_, latestAudit_;
};

// An audit event from a row of time_utc, computer, user_name, folder,
// station_id, engineer, event, old_value, new_value.
AuditEvent AuditEventOf(const sqlite::Statement& s);

// The statements, for a check that each one reads through an index.
std::vector<const char*> SqliteLineTallyStatements();

}  // namespace tesvar::records
