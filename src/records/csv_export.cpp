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

// A spreadsheet takes a cell that starts with one of these for a formula
// (a writer's message "=1+2" would show 3, or run worse); a leading
// apostrophe keeps it text.
bool LooksLikeFormula(std::string_view field) {
  return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "0012", "1,234.50", "12E4", "5%": one number in a spreadsheet's eyes.
bool LooksLikeDecimal(std::string_view f) {
  size_t i = 0;
  size_t digits = 0;
  for (; i < f.size() && (IsDigit(f[i]) || (f[i] == ',' && digits > 0)); ++i) digits += IsDigit(f[i]) ? 1 : 0;
  if (i < f.size() && f[i] == '.') {
    for (++i; i < f.size() && IsDigit(f[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
    if (++i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    const size_t start = i;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i == start) return false;
  }
  if (i < f.size() && f[i] == '%') ++i;
  return i == f.size();
}

// "2024-05-01", "1/2", "12:30": a date or a time.
bool LooksLikeDateOrTime(std::string_view f) {
  return !f.empty() && IsDigit(f.front()) && f.find_first_not_of("0123456789-/: ") == std::string_view::npos &&
         f.find_first_of("-/:") != std::string_view::npos;
}

// Up to 15 digits without a leading zero: the number shows as written.
bool ShowsAsWritten(std::string_view f) {
  return !f.empty() && f.size() <= 15 && (f.size() == 1 || f.front() != '0') &&
         f.find_first_not_of("0123456789") == std::string_view::npos;
}

// A text a spreadsheet would read as a number, a date or a time and show
// otherwise ("0012" as 12); the apostrophe keeps it text as well.
bool LooksLikeNumber(std::string_view field) {
  return (LooksLikeDecimal(field) && !ShowsAsWritten(field)) || LooksLikeDateOrTime(field);
}

// Numbers are the station's own integers, written without leading zeros,
// which every spreadsheet reads back as written.
enum class Cell { Text, Number };

// Every field but the first follows a comma, empty fields included: a line
// whose first fields are empty must still have twenty of them.
void AppendField(std::string& line, std::string_view field, Cell cell = Cell::Text, bool first = false) {
  if (!first) line.push_back(',');
  const bool guarded = LooksLikeFormula(field) || (cell == Cell::Text && LooksLikeNumber(field));
  const std::string_view guard = guarded ? "'" : "";
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(guard);
    line.append(field);
    return;
  }
  line.push_back('"');
  line.append(guard);
  for (char c : field) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// Hexadecimal digits as a spreadsheet keeps them: "0x" makes the cell text,
// where "0000000000001234" would become the number 1234 and "00000012E4"
// 120000.
std::string Hexadecimal(std::string_view digits) {
  if (digits.empty()) return {};
  return "0x" + std::string(digits);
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
  AppendField(line, a.timeUtc, Cell::Text, true);
  for (std::string_view field : {std::string_view(a.computer), std::string_view(a.user),
                                 std::string_view(a.version), std::string_view(a.project), std::string_view(a.mcu),
                                 std::string_view(a.package), std::string_view(a.writerName)}) {
    AppendField(line, field);
  }
  AppendField(line, std::to_string(a.writerKind), Cell::Number);
  AppendField(line, a.writerPort);
  AppendField(line, Hexadecimal(a.writerIdentity));
  AppendField(line, Hexadecimal(CodeText(a.code)));
  AppendField(line, std::to_string(a.serial), Cell::Number);
  AppendField(line, a.serialFormat == 0 ? Hexadecimal(a.serialText) : a.serialText);
  AppendField(line, std::to_string(a.serialFormat), Cell::Number);
  AppendField(line, ResultName(record.Result()));
  const std::optional<Outcome>& o = record.outcome;
  AppendField(line, o ? Hexadecimal(ErrorText(o->error)) : std::string());
  AppendField(line, o ? o->message : std::string());
  AppendField(line, o ? (o->downloaded ? "1" : "0") : "", Cell::Number);
  AppendField(line, o ? std::to_string(o->durationMs) : std::string(), Cell::Number);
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
  temporary += UniqueSuffix() + ".part";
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
