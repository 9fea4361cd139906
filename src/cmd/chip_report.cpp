/*
 * Formats chip, writer and daily results as lines of text or as JSON objects, and reads a writer's
 * JSON object back into a report. JsonString does the escaping for all the JSON written here, and
 * ParseFlatObject accepts just those escapes, so the two have to change together. Nothing is kept
 * between calls.
 */
#include "cmd/chip_report.h"

#include <cctype>
#include <cstdlib>
#include <map>

#include "common/utf8_text.h"

namespace tesvar::cmd {

std::string JsonString(TextView text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : ToUtf8(text)) {
    // Bytes of multi-byte UTF-8 characters are 0x80 and up. Where char is signed they would be
    // negative and pass the test for control characters below.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

namespace {

// A message's line ends and other control characters, written out: a chip
// is one line of the output, whatever the writer said.
Text OneLineText(const Text& text) {
  // A backslash already in the message stays as it is, so the result is for reading and cannot be
  // turned back without doubt.
  Text out;
  for (const char16_t c : text) {
    if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\r') {
      out += u"\\r";
    } else if (c == u'\t') {
      out += u"\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += u"\\x" + Text(c < 0x10 ? u"0" : u"") + LowerHexText(c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

Text ChipLine(const ChipReport& r) {
  Text line = u"chip " + DecimalText(uint64_t{r.chip}) + (r.ok ? u": ok" : u": failed") + u", code " + r.code +
              u", serial " + r.serial;
  if (!r.ok) line += u", error " + LowerHexText(r.error);
  if (!r.recorded) line += u", not yet recorded";
  if (!r.message.empty()) line += u", message \"" + OneLineText(r.message) + u"\"";
  return line + u", " + DecimalText(static_cast<uint64_t>(r.durationMs)) + u" ms";
}

// Unlike the text line, the object carries error and message for good chips too. The recorded key
// appears just when it is false, so a reader must take its absence as true.
std::string ChipJson(const ChipReport& r) {
  return "{\"chip\":" + std::to_string(r.chip) + ",\"result\":" + (r.ok ? "\"ok\"" : "\"failed\"") +
         ",\"code\":" + JsonString(r.code) + ",\"serial\":" + JsonString(r.serial) + ",\"error\":" +
         JsonString(LowerHexText(r.error)) + ",\"message\":" + JsonString(r.message) +
         ",\"duration_ms\":" + std::to_string(r.durationMs) + (r.recorded ? "" : ",\"recorded\":false") + "}";
}

Text WriterLine(const WriterReport& w) {
  return w.name + u"  kind " + DecimalText(w.kind) + u"  port " + (w.port.empty() ? u"-" : w.port) +
         u"  identity " + FromLatin1(w.identity) + (w.firmware.empty() ? u"" : u"  firmware " + FromLatin1(w.firmware));
}

std::string WriterJson(const WriterReport& w) {
  return "{\"name\":" + JsonString(w.name) + ",\"kind\":" + std::to_string(w.kind) + ",\"port\":" +
         JsonString(w.port) + ",\"identity\":" + JsonString(FromLatin1(w.identity)) +
         (w.firmware.empty() ? "" : ",\"firmware\":" + JsonString(FromLatin1(w.firmware))) + "}";
}

namespace {

// The flat objects WriterJson writes: string and whole-number values, the
// escapes JsonString writes. Anything else is no writer line.
std::optional<std::map<std::string, std::string>> ParseFlatObject(std::string_view s) {
  std::map<std::string, std::string> fields;
  size_t i = 0;
  // Expects i on the opening quote and leaves it just past the closing one. An unknown escape or a
  // missing closing quote gives false.
  const auto string = [&](std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    for (++i; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') {
        ++i;
        return true;
      }
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (++i >= s.size()) return false;
      switch (s[i]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          // Here i stands on the u, so the four digits end at i + 4. The first two must be 00, and
          // the last two become one byte.
          if (i + 4 >= s.size() || s.substr(i + 1, 2) != "00") return false;
          const std::string hex(s.substr(i + 3, 2));
          if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
          out.push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
          i += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  };
  if (s.empty() || s[i++] != '{') return std::nullopt;
  while (i < s.size() && s[i] != '}') {
    // Each field but the first needs a comma before it. A comma before the closing brace fails
    // next, because a key must open with a quote.
    if (!fields.empty() && s[i++] != ',') return std::nullopt;
    std::string key, value;
    if (!string(key) || i >= s.size() || s[i++] != ':') return std::nullopt;
    if (i < s.size() && s[i] == '"') {
      if (!string(value)) return std::nullopt;
    } else {
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-')) value.push_back(s[i++]);
      if (value.empty()) return std::nullopt;
    }
    fields[key] = value;
  }
  // The loop stops on the closing brace or at the end of the input. Requiring the brace to be the
  // last character refuses both an unclosed object and trailing text, even a line end.
  if (i + 1 != s.size()) return std::nullopt;
  return fields;
}

}  // namespace

// Name, identity and kind must be there; a missing port or firmware becomes empty, as WriterJson
// leaves out an empty firmware. Other keys are ignored.
std::optional<WriterReport> ParseWriterJson(std::string_view line) {
  const auto fields = ParseFlatObject(line);
  if (!fields || !fields->contains("name") || !fields->contains("identity") || !fields->contains("kind")) {
    return std::nullopt;
  }
  WriterReport w;
  const auto text = [&](const char* key) { return fields->contains(key) ? fields->at(key) : std::string(); };
  w.name = FromUtf8(text("name"));
  w.kind = std::atoi(text("kind").c_str());
  w.port = FromUtf8(text("port"));
  w.identity = text("identity");
  w.firmware = text("firmware");
  return w;
}

Text SummaryLine(const records::DaySummary& day) {
  const auto column = [](Text text, size_t width) {
    // Pads on the left, so 42 in a width of 5 gets three spaces. A longer number is not cut but
    // pushes the rest of the row to the right.
    if (text.size() < width) text.insert(0, width - text.size(), u' ');
    return text;
  };
  const auto serial = [](const std::optional<uint64_t>& value) { return value ? DecimalText(*value) : Text(u"-"); };
  return FromLatin1(day.day) + column(DecimalText(day.ok), 5) + column(DecimalText(day.failed), 8) +
         column(DecimalText(day.unknown), 9) + column(serial(day.firstSerial), 14) +
         column(serial(day.lastSerial), 13);
}

}  // namespace tesvar::cmd
