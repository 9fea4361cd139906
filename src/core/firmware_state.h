#pragma once
// A writer's firmware state as a press would find it.
#include <cstdint>
#include <string>

namespace tesvar::core {

struct FirmwareState {
  bool checked = false;         // false: no writer, no chip data, or the package is missing
  bool packageMissing = false;  // the chip lacks the project's package for this writer's model
  int32_t result = 0;           // 0 passed; the library's ask-the-operator code; else its error code
};

// "ok", "ask" (a press asks the operator whether to go on), "error <hex>",
// "package missing" or "not checked": the same words in every report.
std::string FirmwareStateWord(const FirmwareState& state);

}  // namespace tesvar::core
