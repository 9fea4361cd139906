/*
 * Words a firmware state, asking for the missing package first because such a state is unchecked
 * too.
 */
#include "core/firmware_state.h"

#include <cstdio>

#include "devices/writer_abi.h"

namespace tesvar::core {

std::string FirmwareStateWord(const FirmwareState& state) {
  if (state.packageMissing) return "package missing";
  if (!state.checked) return "not checked";
  if (state.result == 0) return "ok";
  if (state.result == devices::kFirmwareAskOperator) return "ask";
  // The cast keeps negative codes readable: -1 becomes "error ffffffff".
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(state.result));
  return std::string("error ") + hex;
}

}  // namespace tesvar::core
