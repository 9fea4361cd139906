#include "records/csv_export.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "records/store_path.h"

namespace tesvar::records {
namespace {

constexpr std::string_view kHeader =
    "time_utc,computer,user,version,project,mcu,package,writer_name,writer_kind,writer_port,"
    "writer_identity,code,serial,serial_text,serial_format,result,error,message,downloaded,duration_ms";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kPieceSize = 64 * 1024;

// Every field but the first follows a comma, empty fields included: a line
// whose first fields are empty must still have twenty of them.
void AppendField(std::string& line, std::string_view field, bool first = false) {
  if (!first) line.push_back(',');
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(field);
    return;
  }
  line.push_back('"');
  for (char c : field) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

}  // namespace

std::string CsvPreamble() {
  std::string text = "\xEF\xBB\xBF";
  text.append(kHeader);
  text.append(kLineEnd);
  return text;
}

std::string CsvLine(const Record& record) {
  const Attempt& a = record.attempt;
  std::string line;
  AppendField(line, a.timeUtc, true);
  for (std::string_view field : {std::string_view(a.computer), std::string_view(a.user),
                                 std::string_view(a.version), std::string_view(a.project), std::string_view(a.mcu),
                                 std::string_view(a.package), std::string_view(a.writerName)}) {
    AppendField(line, field);
  }
  AppendField(line, std::to_string(a.writerKind));
  AppendField(line, a.writerPort);
  AppendField(line, a.writerIdentity);
  AppendField(line, CodeText(a.code));
  AppendField(line, std::to_string(a.serial));
  AppendField(line, a.serialText);
  AppendField(line, std::to_string(a.serialFormat));
  AppendField(line, ResultName(record.Result()));
  const std::optional<Outcome>& o = record.outcome;
  AppendField(line, o ? ErrorText(o->error) : std::string());
  AppendField(line, o ? o->message : std::string());
  AppendField(line, o ? (o->downloaded ? "1" : "0") : "");
  AppendField(line, o ? std::to_string(o->durationMs) : std::string());
  line.append(kLineEnd);
  return line;
}

StoreStatus ExportCsv(RecordStore& store, const std::string& fromUtc, const CsvSink& sink) {
  std::string piece = CsvPreamble();
  bool sinkFailed = false;
  StoreStatus status = store.ForEachRecord(fromUtc, [&](const Record& record) {
    piece += CsvLine(record);
    if (piece.size() < kPieceSize) return true;
    sinkFailed = !sink(piece);
    piece.clear();
    return !sinkFailed;
  });
  if (!status.Ok()) return status;
  if (!sinkFailed) sinkFailed = !sink(piece);
  if (sinkFailed) return StoreStatus::Failure(StoreCode::Unavailable, "the export could not be written");
  return StoreStatus::Success();
}

StoreStatus ExportCsvFile(RecordStore& store, const std::string& fromUtc, const std::string& path) {
  const std::filesystem::path target = PathFromUtf8(path);
  std::filesystem::path temporary = target;
  temporary += ".part";
  std::error_code error;
  StoreStatus status;
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      return StoreStatus::Failure(StoreCode::Unavailable, PathToUtf8(temporary) + ": cannot create the file");
    }
    status = ExportCsv(store, fromUtc, [&](std::string_view piece) {
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      return static_cast<bool>(file);
    });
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
  if (!status.Ok()) std::filesystem::remove(temporary, error);
  return status;
}

}  // namespace tesvar::records
