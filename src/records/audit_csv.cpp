#include "records/audit_csv.h"

#include "records/csv_field.h"

namespace tesvar::records {
namespace {
constexpr std::string_view kHeader =
    "time_utc,computer,user,station_folder,station_id,engineer,event,old_value,new_value";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kPieceSize = 64 * 1024;
}  // namespace

std::string AuditCsvPreamble() {
  std::string text = "\xEF\xBB\xBF";
  text.append(kHeader);
  text.append(kLineEnd);
  return text;
}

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
  line.append(kLineEnd);
  return line;
}

StoreStatus ExportAuditCsvFile(RecordStore& store, const std::string& fromUtc, const std::string& path) {
  return WriteCsvFile(path, [&](const CsvSink& sink) {
    std::string piece = AuditCsvPreamble();
    bool sinkFailed = false;
    StoreStatus status = store.ForEachAuditEvent(fromUtc, [&](const AuditEvent& event) {
      piece += AuditCsvLine(event);
      if (piece.size() < kPieceSize) return true;
      sinkFailed = !sink(piece);
      piece.clear();
      return !sinkFailed;
    });
    if (!status.Ok()) return status;
    if (!sinkFailed) sinkFailed = !sink(piece);
    if (sinkFailed) return StoreStatus::Failure(StoreCode::Unavailable, "the export could not be written");
    return StoreStatus::Success();
  });
}

}  // namespace tesvar::records
