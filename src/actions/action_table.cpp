/*
 * Finds action names by bit and runs the chosen actions through the caller's callback, one at a
 * time in a fixed order, until one returns a code other than 0.
 */
#include "actions/action_table.h"

namespace tesvar {

const char16_t* ActionName(uint32_t bit) {
  for (const WriterAction& action : kActionTable) {
    // The whole value is compared, so a mask of several bits, such as 0x180, finds no name.
    if (action.bit == bit) return action.name;
  }
  return nullptr;
}

int32_t RunActionSequence(uint32_t actionBits, bool download, const ExecuteWriterAction& execute) {
  if (download) {
    const int32_t result = execute(ActionName(kActionDownloadFile), 1);
    if (result != 0) return result;
  }
  static constexpr uint32_t kRunOrder[] = {0x002, 0x001, 0x008, 0x020, 0x080, 0x100};
  for (const uint32_t bit : kRunOrder) {
    if ((actionBits & bit) == 0) continue;
    const int32_t result = execute(ActionName(bit), 0);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace tesvar
