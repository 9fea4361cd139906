#pragma once
// A look at an existing records file that never writes to it: what opening
// checks (header, application id, schema version, the schema itself: the
// same few pages at any size) and, for `records check`, every page and
// index. Reading every page of years of records takes seconds, so neither
// the station's own open nor the installation check does.
#include <cstdint>
#include <string>
#include <vector>

#include "records/store_status.h"

namespace tesvar::records {

struct RecordsInspection {
  bool exists = false;  // false: no file yet, the first run makes it
  int32_t schemaVersion = 0;
  uint64_t bytes = 0;
  // Reading every page: the tables and indexes found damaged, as "index
  // runs_by_chip" or "table runs"; the reason names them too.
  std::vector<std::string> damaged;
};

StoreStatus InspectSqliteRecords(const std::string& path, bool everyPage, RecordsInspection& found);

}  // namespace tesvar::records
