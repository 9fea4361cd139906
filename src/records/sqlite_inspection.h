#pragma once
// A look at an existing records file that never writes to it: what opening
// checks cheaply (header, application id, schema version) and, for the
// installation check and `records check`, every page. Reading every page of
// years of records takes seconds, so the station's own open does not.
#include <cstdint>
#include <string>

#include "records/store_status.h"

namespace tesvar::records {

struct RecordsInspection {
  bool exists = false;  // false: no file yet, the first run makes it
  int32_t schemaVersion = 0;
  uint64_t bytes = 0;
};

StoreStatus InspectSqliteRecords(const std::string& path, bool everyPage, RecordsInspection& found);

}  // namespace tesvar::records
