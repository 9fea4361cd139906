// The production records' CSV line: whatever the texts of a record hold
// (commas, quotes, line ends, any bytes), reading the line back as RFC 4180
// gives every field as it was, and the line is exactly one record ending in
// CRLF. Input: text fields separated by NUL, then numbers from the rest.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "records/csv_export.h"

namespace {

// RFC 4180 fields of one record; false when the text is not one record.
bool ReadCsvRecord(const std::string& line, std::vector<std::string>& fields) {
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) return false;
  const std::string body = line.substr(0, line.size() - 2);
  fields.assign(1, std::string());
  size_t i = 0;
  bool quoted = false, wasQuoted = false;
  while (i < body.size()) {
    const char c = body[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < body.size() && body[i + 1] == '"') {
          fields.back().push_back('"');
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        fields.back().push_back(c);
      }
    } else if (c == ',') {
      fields.emplace_back();
      wasQuoted = false;
    } else if (c == '"' && fields.back().empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == '"' || c == '\r' || c == '\n') {
      return false;  // a bare quote or line end outside quotes: not one record
    } else {
      fields.back().push_back(c);
    }
    ++i;
  }
  return !quoted;
}

bool BeginsFormula(std::string_view cell) {
  const size_t first = cell.find_first_not_of(" \"");
  return first != std::string_view::npos && std::string_view("=+-@\t\r").find(cell[first]) != std::string_view::npos;
}

std::string WithoutApostrophes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\'') out.push_back(c);
  }
  return out;
}

// A text cell holds the text with apostrophes added only, and wherever an
// import splits it (comma, semicolon, tab, line end), no part begins a
// formula.
bool IsTextCell(const std::string& field, const std::string& text) {
  if (WithoutApostrophes(field) != WithoutApostrophes(text) || field.size() < text.size()) return false;
  std::string_view rest(field);
  while (true) {
    const size_t cut = rest.find_first_of(",;\t\r\n");
    if (BeginsFormula(rest.substr(0, cut))) return false;
    if (cut == std::string_view::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar::records;
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 12) {
      parts.emplace_back();
    } else {
      parts.back().push_back(static_cast<char>(data[i]));
    }
  }
  parts.resize(12);
  uint64_t numbers[4] = {};
  std::memcpy(numbers, parts[11].data(), std::min(parts[11].size(), sizeof numbers));

  Record record;
  Attempt& a = record.attempt;
  a.timeUtc = parts[0];
  a.computer = parts[1];
  a.user = parts[2];
  a.version = parts[3];
  a.project = parts[4];
  a.mcu = parts[5];
  a.package = parts[6];
  a.writerName = parts[7];
  a.writerPort = parts[8];
  a.serialText = parts[9];
  a.writerKind = static_cast<int32_t>(numbers[0]);
  a.code = numbers[1];
  a.serial = numbers[2] & 0x0FFFFFFF;
  a.serialFormat = static_cast<int32_t>(numbers[3] & 1);
  a.stationId = parts[5];
  a.fingerprint = parts[6];
  const bool finished = (numbers[3] & 2) != 0;
  if (finished) {
    Outcome o;
    o.ok = (numbers[3] & 4) != 0;
    o.error = static_cast<uint32_t>(numbers[3] >> 8);
    o.message = parts[10];
    o.downloaded = (numbers[3] & 8) != 0;
    o.durationMs = static_cast<uint32_t>(numbers[3] >> 40);
    record.outcome = o;
  }

  const std::string line = CsvLine(record);
  std::vector<std::string> fields;
  FUZZ_PROMISE(ReadCsvRecord(line, fields));
  FUZZ_PROMISE(fields.size() == 22);
  FUZZ_PROMISE(IsTextCell(fields[20], a.stationId));
  FUZZ_PROMISE(IsTextCell(fields[21], a.fingerprint));
  const std::string texts[] = {a.timeUtc, a.computer, a.user, a.version, a.project, a.mcu, a.package, a.writerName};
  for (size_t i = 0; i < 8; ++i) FUZZ_PROMISE(IsTextCell(fields[i], texts[i]));
  FUZZ_PROMISE(IsTextCell(fields[9], a.writerPort));
  FUZZ_PROMISE(fields[11] == "0x" + CodeText(a.code));
  FUZZ_PROMISE(ParseCodeText(fields[11].substr(2)) == a.code);
  FUZZ_PROMISE(fields[12] == std::to_string(a.serial));
  FUZZ_PROMISE(IsTextCell(fields[13], a.serialFormat != 0 || a.serialText.empty() ? a.serialText : "0x" + a.serialText));
  FUZZ_PROMISE(fields[15] == (finished ? (record.outcome->ok ? "ok" : "failed") : "unknown"));
  FUZZ_PROMISE(IsTextCell(fields[17], finished ? parts[10] : std::string()));
  return 0;
}
