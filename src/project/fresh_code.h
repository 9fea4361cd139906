#pragma once
// The default project's fresh manufacturer code at every start.
#include <cstdint>

#include "common/text.h"

namespace tesvar {

// Drawn as RandomManufacturerCode draws it, from a generator seeded with a
// fine clock and the process id: two starts within one second, on one
// computer or two, get different codes.
Text FreshManufacturerCode(int32_t format, uint64_t processId);

}  // namespace tesvar
