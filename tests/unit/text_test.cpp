/*
 * Checks the text helpers: filling one string into a format, hex digits, and comparison without
 * regard to letter case.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace tesvar {
namespace {

// Translations are formats from outside: only the one string parameter may
// be substituted, whatever else they hold.
TEST(FormatWithOneString, SubstitutesOnlyTheOneStringParameter) {
  // Only the first %s is replaced, and %% becomes a single %. A %% is consumed as a pair, so %%s
  // gives %s and the s does not start a parameter. Other specifiers and a % at the very end are
  // copied as they stand.
  const struct {
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {
      {u"Package %s not found", u"Package QFN32 not found"},
      {u"%s", u"QFN32"},
      {u"no parameter", u"no parameter"},
      {u"100%% done %s", u"100% done QFN32"},
      {u"%s and %s", u"QFN32 and %s"},
      {u"%d %n %x %p %s", u"%d %n %x %p QFN32"},
      {u"lone %", u"lone %"},
      {u"%", u"%"},
      {u"%%s", u"%s"},
      {u"%ls %S %.999s", u"%ls %S %.999s"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatWithOneString(c.format, u"QFN32"), c.expected) << ToLatin1Lossy(c.format);
  }
}

TEST(Text, HexAndCaseHelpers) {
  EXPECT_EQ(LowerHexText(0x5), u"5");
  EXPECT_EQ(LowerHexText(0x1A2B), u"1a2b");
  // No leading zeros are written, but zero itself still needs one digit.
  EXPECT_EQ(LowerHexText(0), u"0");
  EXPECT_EQ(LowerHexText(0xFFFFFFFFu), u"ffffffff");
  EXPECT_TRUE(EqualsNoCase(u"Simplified chinese", u"SIMPLIFIED CHINESE"));
  // A text that is only the beginning of the other is not equal; that is left to StartsWithNoCase.
  EXPECT_FALSE(EqualsNoCase(u"English", u"Englis"));
  EXPECT_TRUE(StartsWithNoCase(u"QFN32-A", u"qfn32"));
}

}  // namespace
}  // namespace tesvar
