#pragma once
// The audit trail as CSV, with the same defences as the records export.
#include <string>

#include "records/audit_event.h"
#include "records/csv_export.h"
#include "records/record_store.h"

namespace tesvar::records {

// The byte-order mark and the header line, with its CRLF.
std::string AuditCsvPreamble();
std::string AuditCsvLine(const AuditEvent& event);
// Every event at or after fromUtc ("" for all, or a day "YYYY-MM-DD").
StoreStatus ExportAuditCsvFile(RecordStore& store, const std::string& fromUtc, const std::string& path);

}  // namespace tesvar::records
