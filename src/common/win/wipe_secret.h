#pragma once
// Overwrites a secret's characters before the text is dropped, so that a
// password typed once does not linger in freed memory.
#include "common/text.h"

namespace tesvar {

void WipeSecret(Text& secret);

}  // namespace tesvar
