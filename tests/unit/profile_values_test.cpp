/*
 * Checks how counts pass between profile text and uint32_t: parsing stops at the first non-digit,
 * wraps negatives and caps overflow at 4294967295, while formatting writes the same 32 bits as a
 * signed number.
 */
#include "app/profile_values.h"

#include <gtest/gtest.h>

namespace tesvar {
namespace {

TEST(ProfileCount, ConvertsLikeTheRuntimeUnsignedConversion) {
  const struct {
    const char16_t* text;
    uint32_t value;
  } cases[] = {
      {u"7", 7u},
      {u"007", 7u},
      {u"12abc", 12u},
      {u"abc", 0u},
      {u"", 0u},
      {u"  42", 42u},
      {u"+5", 5u},
      {u"-1", 4294967295u},
      {u"-5", 4294967291u},
      {u"4294967295", 4294967295u},
      {u"4294967296", 4294967295u},
      {u"99999999999999999999999", 4294967295u},
      {u"2147483648", 2147483648u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseProfileCount(c.text), c.value) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST(ProfileCount, FormatsAsSignedDecimal) {
  EXPECT_EQ(FormatCount(0), u"0");
  EXPECT_EQ(FormatCount(7), u"7");
  EXPECT_EQ(FormatCount(4294967295u), u"-1");
  EXPECT_EQ(FormatCount(2147483648u), u"-2147483648");
  // 3000000000 is written as -1294967296 and wraps back when read, so counts above 2147483647
  // survive the round trip.
  EXPECT_EQ(ParseProfileCount(FormatCount(3000000000u)), 3000000000u);
}

}  // namespace
}  // namespace tesvar
