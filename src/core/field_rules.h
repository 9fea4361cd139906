#pragma once
// What an entry field may hold, decided once for every front end: a text is
// put into a field only when it fits the field's mask in its format, and a
// field's text out of range is replaced by the largest value.
#include <cstdint>
#include <optional>

#include "common/text.h"
#include "project/code_serial.h"

namespace tesvar::core {

// The masked field's own test: every character finds its cell of the mask.
[[nodiscard]] bool FieldTextFits(IdField field, int32_t format, TextView text);

}  // namespace tesvar::core
