/*
 * Turns records into CSV text and hands it to a sink, which for a file export writes to a
 * temporary file that replaces the target only on success. ExportCsv has the store walk its
 * records; each becomes one line that CsvPieces gathers into larger pieces, and a false from the
 * sink travels back through Add to the walk. Finish must follow the last Add, since it sends what
 * is still buffered.
 */
#include "records/csv_export.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "records/csv_field.h"
#include "records/store_path.h"

namespace tesvar::records {
namespace {

// The names stand in the order in which CsvLine appends its fields; a column added to one must be
// added at the same place in the other.
constexpr std::string_view kHeader =
    "time_utc,computer,user,version,project,mcu,package,writer_name,writer_kind,writer_port,"
    "writer_identity,code,serial,serial_text,serial_format,result,error,message,downloaded,duration_ms,"
    "station_id,fingerprint";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kPieceSize = 64 * 1024;

}  // namespace

std::string CsvPreambleOf(std::string_view header) {
  std::string text = "\xEF\xBB\xBF";
  text.append(header);
  text.append(kLineEnd);
  return text;
}

std::string CsvPreamble() { return CsvPreambleOf(kHeader); }

std::string_view CsvHeader() { return kHeader; }

std::string CsvLine(const Record& record) {
  const Attempt& a = record.attempt;
  std::string line;
  AppendCsvField(line, a.timeUtc, CsvCell::Text, true);
  for (std::string_view field : {std::string_view(a.computer), std::string_view(a.user),
                                 std::string_view(a.version), std::string_view(a.project), std::string_view(a.mcu),
                                 std::string_view(a.package), std::string_view(a.writerName)}) {
    AppendCsvField(line, field);
  }
  AppendCsvField(line, std::to_string(a.writerKind), CsvCell::Number);
  AppendCsvField(line, a.writerPort);
  AppendCsvField(line, CsvHexadecimal(a.writerIdentity));
  AppendCsvField(line, CsvHexadecimal(CodeText(a.code)));
  AppendCsvField(line, std::to_string(a.serial), CsvCell::Number);
  // Format 0 gets the prefix, so "0000001A" becomes 0x0000001A; in another format "0012" passes as
  // text and gets an apostrophe instead.
  AppendCsvField(line, a.serialFormat == 0 ? CsvHexadecimal(a.serialText) : a.serialText);
  AppendCsvField(line, std::to_string(a.serialFormat), CsvCell::Number);
  AppendCsvField(line, ResultName(record.Result()));
  const std::optional<Outcome>& o = record.outcome;
  AppendCsvField(line, o ? CsvHexadecimal(ErrorText(o->error)) : std::string());
  AppendCsvField(line, o ? o->message : std::string());
  AppendCsvField(line, o ? (o->downloaded ? "1" : "0") : "", CsvCell::Number);
  AppendCsvField(line, o ? std::to_string(o->durationMs) : std::string(), CsvCell::Number);
  AppendCsvField(line, a.stationId);
  AppendCsvField(line, a.fingerprint);
  line.append(kLineEnd);
  return line;
}

CsvPieces::CsvPieces(std::string_view header, const CsvSink& sink) : sink_(sink), piece_(CsvPreambleOf(header)) {}

// The size is checked after appending, so a piece may exceed kPieceSize by part of a line but
// never splits one.
bool CsvPieces::Add(std::string_view line) {
  piece_.append(line);
  if (piece_.size() < kPieceSize) return true;
  failed_ = !sink_(piece_);
  piece_.clear();
  return !failed_;
}

// Without records the sink still gets the preamble. After a failed sink call it is not called
// again, and a failed iteration leaves the buffered rest unsent.
StoreStatus CsvPieces::Finish(const StoreStatus& iteration) {
  if (!iteration.Ok()) return iteration;
  if (!failed_) failed_ = !sink_(piece_);
  if (failed_) return StoreStatus::Failure(StoreCode::Unavailable, "the export could not be written");
  return StoreStatus::Success();
}

StoreStatus ExportCsv(RecordStore& store, const std::string& fromUtc, const CsvSink& sink) {
  CsvPieces pieces(kHeader, sink);
  return pieces.Finish(store.ForEachRecord(fromUtc, [&](const Record& record) { return pieces.Add(CsvLine(record)); }));
}

StoreStatus WriteCsvFile(const std::string& path, const std::function<StoreStatus(const CsvSink&)>& produce) {
  const std::filesystem::path target = PathFromUtf8(path);
  std::filesystem::path temporary = target;
  temporary += UniqueSuffix() + ".part";
  std::error_code error;
  StoreStatus status;
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      return StoreStatus::Failure(StoreCode::Unavailable, PathToUtf8(temporary) + ": cannot create the file");
    }
    status = produce([&](std::string_view piece) {
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      return static_cast<bool>(file);
    });
    // Closing flushes the last buffered bytes, so a full disk may show only here; the check must
    // come after it and replaces the status of produce.
    file.close();
    if (!file) {
      status = StoreStatus::Failure(StoreCode::Unavailable, PathToUtf8(temporary) + ": cannot write the file");
    }
  }
  if (status.Ok()) {
    std::filesystem::rename(temporary, target, error);
    if (error) {
      status = StoreStatus::Failure(StoreCode::Unavailable, path + ": cannot replace the file: " + error.message());
    }
  }
  // Reusing error is harmless: the message was already built from it, and a failed removal does
  // not change the status.
  if (!status.Ok()) std::filesystem::remove(temporary, error);
  return status;
}

StoreStatus ExportCsvFile(RecordStore& store, const std::string& fromUtc, const std::string& path) {
  return WriteCsvFile(path, [&](const CsvSink& sink) { return ExportCsv(store, fromUtc, sink); });
}

}  // namespace tesvar::records
