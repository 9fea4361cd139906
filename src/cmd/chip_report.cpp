#include "cmd/chip_report.h"

#include "common/utf8_text.h"

namespace tesvar::cmd {

std::string JsonString(TextView text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : ToUtf8(text)) {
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
  if (!r.message.empty()) line += u", message \"" + OneLineText(r.message) + u"\"";
  return line + u", " + DecimalText(static_cast<uint64_t>(r.durationMs)) + u" ms";
}

std::string ChipJson(const ChipReport& r) {
  return "{\"chip\":" + std::to_string(r.chip) + ",\"result\":" + (r.ok ? "\"ok\"" : "\"failed\"") +
         ",\"code\":" + JsonString(r.code) + ",\"serial\":" + JsonString(r.serial) + ",\"error\":" +
         JsonString(LowerHexText(r.error)) + ",\"message\":" + JsonString(r.message) +
         ",\"duration_ms\":" + std::to_string(r.durationMs) + "}";
}

Text WriterLine(const WriterReport& w) {
  return w.name + u"  kind " + DecimalText(w.kind) + u"  port " + (w.port.empty() ? u"-" : w.port) +
         u"  identity " + FromLatin1(w.identity);
}

std::string WriterJson(const WriterReport& w) {
  return "{\"name\":" + JsonString(w.name) + ",\"kind\":" + std::to_string(w.kind) + ",\"port\":" +
         JsonString(w.port) + ",\"identity\":" + JsonString(FromLatin1(w.identity)) + "}";
}

Text SummaryLine(const records::DaySummary& day) {
  const auto column = [](Text text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), u' ');
    return text;
  };
  const auto serial = [](const std::optional<uint64_t>& value) { return value ? DecimalText(*value) : Text(u"-"); };
  return FromLatin1(day.day) + column(DecimalText(day.ok), 5) + column(DecimalText(day.failed), 8) +
         column(DecimalText(day.unknown), 9) + column(serial(day.firstSerial), 14) +
         column(serial(day.lastSerial), 13);
}

}  // namespace tesvar::cmd
