#pragma once
// The line TesvarCmd prints for each chip and for each writer, as text or as
// one JSON object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "records/daily_summary.h"

namespace tesvar::cmd {

struct ChipReport {
  uint32_t chip = 0;  // 1-based within the batch
  bool ok = false;
  Text code;    // as the window's field shows it
  Text serial;  // the serial number programmed
  uint32_t error = 0;
  Text message;  // the writer's message, translated
  int64_t durationMs = 0;
  bool recorded = true;  // false: its outcome is kept until the records take it
};

struct WriterReport {
  Text name;
  int32_t kind = 0;
  Text port;
  std::string identity;  // 40 hexadecimal digits
  std::string firmware;  // writers --firmware: FirmwareStateWord; empty when not asked
};

// A JSON string literal, quotes included, escaped per RFC 8259; the text is
// UTF-8 encoded.
std::string JsonString(TextView text);

Text ChipLine(const ChipReport& report);
std::string ChipJson(const ChipReport& report);
Text WriterLine(const WriterReport& writer);
std::string WriterJson(const WriterReport& writer);
// A line of `writers --json` read back; nothing for any other line.
std::optional<WriterReport> ParseWriterJson(std::string_view line);
// One day of `records summary`, in the columns of its heading.
Text SummaryLine(const records::DaySummary& day);

}  // namespace tesvar::cmd
