/*
 * Runs ToUtf8 and FromUtf8 over fixed tables: well-formed text must convert exactly in both
 * directions, while malformed input must turn into U+FFFD without losing the characters around it.
 */
#include "common/utf8_text.h"

#include <gtest/gtest.h>

namespace tesvar {
namespace {

struct RoundTrip {
  const char16_t* text;
  const char* utf8;
};

constexpr RoundTrip kRoundTrips[] = {
    {u"", ""},
    {u"plain, \"quoted\"\r\n", "plain, \"quoted\"\r\n"},
    {u"\u00e9", "\xC3\xA9"},
    {u"\u751f\u4ea7\u8bb0\u5f55", "\xE7\x94\x9F\xE4\xBA\xA7\xE8\xAE\xB0\xE5\xBD\x95"},
    {u"\U0001F600", "\xF0\x9F\x98\x80"},
};

TEST(Utf8Text, ConvertsBothWays) {
  for (const RoundTrip& c : kRoundTrips) {
    EXPECT_EQ(ToUtf8(c.text), c.utf8) << c.utf8;
    EXPECT_EQ(FromUtf8(c.utf8), c.text) << c.utf8;
  }
}

TEST(Utf8Text, LoneSurrogatesBecomeReplacementCharacters) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  // Split before "b", which would otherwise be read as one more digit of the \xBD escape.
  EXPECT_EQ(ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

struct Broken {
  const char* utf8;
  const char16_t* text;
};

constexpr Broken kBroken[] = {
    {"a\xFF" "b", u"a\uFFFDb"},         // not a lead byte
    {"\xC3", u"\uFFFD"},                // cut short
    {"\xC3(", u"\uFFFD("},              // a continuation byte missing
    {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
};

TEST(Utf8Text, BrokenSequencesBecomeReplacementCharactersAndTheRestSurvives) {
  for (const Broken& c : kBroken) EXPECT_EQ(FromUtf8(c.utf8), c.text) << c.utf8;
}

}  // namespace
}  // namespace tesvar
