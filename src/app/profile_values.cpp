/*
 * Converts counts between profile text and 32-bit numbers so that large ones survive the round
 * trip: 4294967295 is written as "-1" and read back unchanged.
 */
#include "app/profile_values.h"

namespace tesvar {

namespace {
bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

uint32_t ParseProfileCount(TextView text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    if (value > UINT32_MAX) overflow = true;
    if (overflow) value = UINT32_MAX;  // keep accumulating from a bounded value
  }
  // Overflow is answered before the sign is applied, so "-5000000000" gives 4294967295 as well.
  if (overflow) return UINT32_MAX;
  const auto v32 = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - v32) : v32;
}

Text FormatCount(uint32_t count) { return DecimalText(static_cast<int32_t>(count)); }

}  // namespace tesvar
