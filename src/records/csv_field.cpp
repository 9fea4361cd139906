#include "records/csv_field.h"

namespace tesvar::records {
namespace {

// Where some import setting starts a new cell: the separators a person may
// choose (comma, semicolon, tab) and the line ends, which split a row when
// the chosen separator leaves a quoted field unquoted.
constexpr std::string_view kCellStarts = ",;\t\r\n";

// A spreadsheet takes a cell that starts with one of these for a formula
// (a writer's message "=1+2" would show 3, or run worse); a leading
// apostrophe keeps it text. Blanks and quotes before it do not help: an
// import may trim the one and take the other as the cell's quoting.
bool LooksLikeFormula(std::string_view cell) {
  const size_t first = cell.find_first_not_of(" \"");
  return first != std::string_view::npos && std::string_view("=+-@\t\r").find(cell[first]) != std::string_view::npos;
}

// The field with an apostrophe after every separator that a formula
// follows, so that a file opened with another separator runs nothing.
std::string GuardCellsInside(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    out.push_back(field[i]);
    if (kCellStarts.find(field[i]) != std::string_view::npos && LooksLikeFormula(field.substr(i + 1))) {
      out.push_back('\'');
    }
  }
  return out;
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

}  // namespace

void AppendCsvField(std::string& line, std::string_view written, CsvCell cell, bool first) {
  if (!first) line.push_back(',');
  const bool guarded = LooksLikeFormula(written) || (cell == CsvCell::Text && LooksLikeNumber(written));
  const std::string_view guard = guarded ? "'" : "";
  const std::string field = GuardCellsInside(written);
  // Quoted when it holds any import's separator, so that the import keeps it
  // one cell wherever the field begins a cell.
  if (field.find_first_of(kCellStarts) == std::string::npos && field.find('"') == std::string::npos) {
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

std::string CsvHexadecimal(std::string_view digits) {
  if (digits.empty()) return {};
  return "0x" + std::string(digits);
}

}  // namespace tesvar::records
