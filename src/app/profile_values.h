#pragma once
// Conversions of the counts kept in the profile.
#include <cstdint>

#include "common/text.h"

namespace tesvar {

// Unsigned decimal conversion with the rules of the 32-bit C runtime's
// strtoul: leading white space and a sign accepted, digits up to the first
// other character, no digits give 0, beyond the 32-bit range gives
// 4294967295, and a minus sign negates modulo 2^32 ("-1" reads 4294967295).
uint32_t ParseProfileCount(TextView text);

// Counts are stored and shown as signed decimal ("%d"), so values above
// 2147483647 appear negative and read back to the same 32 bits.
Text FormatCount(uint32_t count);

}  // namespace tesvar
