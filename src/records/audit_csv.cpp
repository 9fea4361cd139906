/*
 * Writes audit events as CSV, one line per event, with the same line format for single lines and
 * for the export of a whole file.
 */
#include "records/audit_csv.h"

#include "records/csv_field.h"

namespace tesvar::records {
namespace {
// The columns stand in the order in which AuditCsvLine appends its fields, so a change to one
// needs the same change in the other.
constexpr std::string_view kHeader =
    "time_utc,computer,user,station_folder,station_id,engineer,event,old_value,new_value";
}  // namespace

std::string AuditCsvPreamble() { return CsvPreambleOf(kHeader); }

std::string AuditCsvLine(const AuditEvent& e) {
  std::string line;
  AppendCsvField(line, e.timeUtc, CsvCell::Text, true);
  AppendCsvField(line, e.computer);
  AppendCsvField(line, e.user);
  AppendCsvField(line, e.folder);
  AppendCsvField(line, e.stationId);
  AppendCsvField(line, e.engineer ? "1" : "0", CsvCell::Number);
  AppendCsvField(line, e.what);
  AppendCsvField(line, e.oldValue);
  AppendCsvField(line, e.newValue);
  line.append("\r\n");
  return line;
}

StoreStatus ExportAuditCsvFile(RecordStore& store, const std::string& fromUtc, const std::string& path) {
  return WriteCsvFile(path, [&](const CsvSink& sink) {
    CsvPieces pieces(kHeader, sink);
    // The result of each Add goes back to the store's loop, and the loop's own result goes through
    // Finish to become the outcome of the file.
    return pieces.Finish(
        store.ForEachAuditEvent(fromUtc, [&](const AuditEvent& event) { return pieces.Add(AuditCsvLine(event)); }));
  });
}

}  // namespace tesvar::records
