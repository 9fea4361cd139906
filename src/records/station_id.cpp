/*
 * Makes a random station id, lays it out with the computer's name as a three-line text, and reads
 * it back from such a text. StationIdFor checks the layout that StationIdFileText produces, so the
 * two must change together.
 */
#include "records/station_id.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace tesvar::records {
namespace {

constexpr std::string_view kFirstLine = "Tesvar station id 1";
constexpr std::string_view kIdKey = "id=";
constexpr std::string_view kComputerKey = "computer=";
constexpr size_t kIdDigits = 32;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores case for ASCII letters only; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The next line without its ending; false past the text's end.
bool NextLine(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  const size_t end = rest.find('\n');
  line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace

std::string NewStationId() {
  std::random_device random;
  std::string id;
  for (size_t i = 0; i < kIdDigits / 8; ++i) {
    char part[9];
    // %08x keeps leading zeros: 0xab becomes 000000ab. Four such parts make 32 digits, the exact
    // length StationIdFor demands.
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    id += part;
  }
  return id;
}

std::string StationIdFileText(std::string_view id, std::string_view computer) {
  std::string text(kFirstLine);
  text += "\r\n";
  text += kIdKey;
  text += id;
  text += "\r\n";
  text += kComputerKey;
  text += computer;
  text += "\r\n";
  return text;
}

std::optional<std::string> StationIdFor(std::string_view fileText, std::string_view computer) {
  // A file cut short is not trusted, even where its lines still read.
  if (!fileText.ends_with('\n')) return std::nullopt;
  std::string_view rest = fileText;
  std::string_view first, idLine, computerLine, extra;
  // One empty line after the third is tolerated; text there, or a second empty line, refuses the
  // whole file.
  if (!NextLine(rest, first) || first != kFirstLine || !NextLine(rest, idLine) || !NextLine(rest, computerLine) ||
      (NextLine(rest, extra) && !extra.empty()) || !rest.empty()) {
    return std::nullopt;
  }
  if (!idLine.starts_with(kIdKey) || !computerLine.starts_with(kComputerKey)) return std::nullopt;
  const std::string_view id = idLine.substr(kIdKey.size());
  if (id.size() != kIdDigits || !std::all_of(id.begin(), id.end(), IsLowerHex)) return std::nullopt;
  // A text naming another computer gives no id, so a copied file does not carry its id along. An
  // empty computer name matches nothing, not even an empty one in the text.
  if (computer.empty() || !SameName(computerLine.substr(kComputerKey.size()), computer)) return std::nullopt;
  return std::string(id);
}

}  // namespace tesvar::records
