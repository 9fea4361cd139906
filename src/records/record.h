#pragma once
// One production run as the records keep it. Texts are UTF-8; the front ends
// convert from the station's UTF-16 texts with ToUtf8.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesvar::records {

using RecordId = int64_t;

// What is committed before the writer is asked to program.
struct Attempt {
  std::string timeUtc;         // UtcTimestampText: "2024-05-01T08:30:12.345Z"
  std::string computer;
  std::string user;
  std::string version;         // the station's version
  std::string project;         // the project file
  std::string mcu;
  std::string package;
  std::string writerName;
  int32_t writerKind = 0;
  std::string writerPort;      // the writer's connection text
  std::string writerIdentity;  // IdentityText: 40 upper-case hexadecimal digits
  uint64_t code = 0;
  uint64_t serial = 0;
  std::string serialText;      // the serial field's text as the operator saw it
  int32_t serialFormat = 0;    // 0 hexadecimal, 1 decimal
  std::string stationId;       // the installation's random station id
  std::string fingerprint;     // the product's fingerprint: equal for the same product
  // The automated handler's cycle that programmed the chip, and the site's
  // number in it (from 1); empty and 0 for a chip of no cycle.
  std::string cycleId;
  uint32_t cycleSite = 0;
};

// What is committed when the run has ended.
struct Outcome {
  bool ok = false;
  uint32_t error = 0;          // the device library's result code
  std::string message;         // the writer's message, untranslated
  bool downloaded = false;     // the image was downloaded in this run
  uint32_t durationMs = 0;
};

// An attempt without an outcome: the station ended while the writer worked,
// so the chip may carry the serial number.
enum class RunResult { Ok, Failed, Unknown };

struct Record {
  RecordId id = 0;
  Attempt attempt;
  std::optional<Outcome> outcome;

  RunResult Result() const {
    if (!outcome) return RunResult::Unknown;
    return outcome->ok ? RunResult::Ok : RunResult::Failed;
  }
};

// "ok", "failed", "unknown".
std::string_view ResultName(RunResult result);

// Sixteen upper-case hexadecimal digits, leading zeros kept.
std::string CodeText(uint64_t code);
// Parses CodeText; nothing for any other text.
std::optional<uint64_t> ParseCodeText(std::string_view text);

// Lower-case hexadecimal, no prefix or leading zeros, as the station shows it.
std::string ErrorText(uint32_t error);

// Two upper-case hexadecimal digits per byte (40 for a writer's 20 bytes).
std::string IdentityText(std::span<const unsigned char> identity);

}  // namespace tesvar::records
