// The mask rules of the two entry fields: which masks are accepted, which
// texts fit, and which typed keys the field lets through.
#include <gtest/gtest.h>

#include "controls/input_mask.h"

namespace tesvar::controls {
namespace {

// Backspace goes through CandidateAfterChar as character 8, while the Delete key has a function of
// its own, CandidateAfterDelete.
constexpr char16_t kBackspace = 8;

// For pairs that must be accepted: a refused one fails the test here, before its result can
// confuse later checks.
InputMask MaskOf(TextView mask, TextView inputTemplate) {
  InputMask m;
  EXPECT_TRUE(m.SetMask(mask, inputTemplate)) << ToLatin1Lossy(mask);
  return m;
}

// The template that makes every letter of `mask` a free cell and keeps every
// other character as a literal.
Text TemplateOf(TextView mask) {
  // "DD-DD" becomes "__-__". Because every class letter turns into a free cell, this can't make a
  // template in which such a letter is a literal.
  Text t(mask);
  for (auto& c : t) {
    if (TextView(u"DHBACS").find(c) != TextView::npos) c = u'_';
  }
  return t;
}

// In a template '_' marks a free cell, whose class the mask's letter gives; any other character is
// a literal that must be the same in the mask.
struct SetMaskCase {
  const char16_t* mask;
  const char16_t* inputTemplate;
  bool accepted;
};

TEST(InputMaskTest, SetMaskAcceptsOnlyWellFormedPairs) {
  // The pairs are refused for unequal lengths, for a free cell whose mask character is no class
  // letter (X, a small d or '_'), or for a literal that differs from the mask's '-' at that place.
  const SetMaskCase cases[] = {
      {u"", u"", true},
      {u"DDDDDDDDD", u"_________", true},
      {u"HHHHHHHHHHHHHHHH", u"________________", true},
      {u"DHBACS", u"______", true},
      {u"DD-DD", u"__-__", true},
      {u"HH", u"_", false},
      {u"", u"_", false},
      {u"D", u"", false},
      {u"DX", u"__", false},
      {u"Dd", u"__", false},
      {u"D_", u"__", false},
      {u"DD-DD", u"__+__", false},
      {u"DD-DD", u"__D__", false},
  };
  for (const auto& c : cases) {
    InputMask m;
    EXPECT_EQ(m.SetMask(c.mask, c.inputTemplate), c.accepted) << ToLatin1Lossy(c.mask) << " / " << ToLatin1Lossy(c.inputTemplate);
    // The empty pair is accepted and still leaves the mask inactive, so acceptance alone does not
    // mean that filtering is on.
    EXPECT_EQ(m.IsActive(), c.accepted && c.mask[0] != 0);
  }
}

TEST(InputMaskTest, RefusedMaskKeepsThePreviousOne) {
  InputMask m = MaskOf(u"DD", u"__");
  // Refused for its length. The text "1a" tells the two masks apart: it would fit HH, so its
  // refusal below shows that DD is still in force.
  EXPECT_FALSE(m.SetMask(u"HH", u"_"));
  EXPECT_TRUE(m.IsActive());
  EXPECT_TRUE(m.TextFitsMask(u"12"));
  EXPECT_FALSE(m.TextFitsMask(u"1a"));
}

TEST(InputMaskTest, EmptyPairSwitchesFilteringOff) {
  InputMask m = MaskOf(u"DD", u"__");
  // Unlike a refused pair, which leaves the old mask in place, the empty pair replaces it.
  EXPECT_TRUE(m.SetMask(u"", u""));
  EXPECT_FALSE(m.IsActive());
}

struct FitCase {
  const char16_t* mask;
  const char16_t* inputTemplate;
  const char16_t* text;
  bool fits;
};

TEST(InputMaskTest, TextFitsMask) {
  // Texts may be unfinished, and free cells may stay blank before a literal: "1-" and "-3" fit
  // DD-DD, but in "123" the 3 meets the '-'. A sign cell can be skipped, so "123" fits SDDD and
  // "1234" has a digit too many. In S-D the sign cell takes the first '-', so in "-5" the 5 meets
  // the literal, while "+-5" fits. Letters and digits outside ASCII fit no class.
  const FitCase cases[] = {
      {u"DDDDDDDDD", u"_________", u"", true},
      {u"DDDDDDDDD", u"_________", u"123456789", true},
      {u"DDDDDDDDD", u"_________", u"1234567890", false},
      {u"DDDDDDDDD", u"_________", u"12a", false},
      {u"HHHHHHH", u"_______", u"0aFf9", true},
      {u"HHHHHHH", u"_______", u"abg", false},
      {u"BBBB", u"____", u"1010", true},
      {u"BBBB", u"____", u"12", false},
      {u"AAAA", u"____", u"a1Z9", true},
      {u"AAAA", u"____", u"a_", false},
      {u"CCC", u"___", u"xYz", true},
      {u"CCC", u"___", u"x1", false},
      {u"DD-DD", u"__-__", u"12-34", true},
      {u"DD-DD", u"__-__", u"1-", true},
      {u"DD-DD", u"__-__", u"-3", true},
      {u"DD-DD", u"__-__", u"123", false},
      {u"DD-DD", u"__-__", u"12+", false},
      {u"SDDD", u"____", u"-12", true},
      {u"SDDD", u"____", u"12", true},
      {u"SDDD", u"____", u"+123", true},
      {u"SDDD", u"____", u"123", true},
      {u"SDDD", u"____", u"1234", false},
      {u"SDDD", u"____", u"+-", false},
      {u"DS", u"__", u"12", false},
      {u"S", u"_", u"1", false},
      {u"S-D", u"_-_", u"-", true},
      {u"S-D", u"_-_", u"-5", false},
      {u"S-D", u"_-_", u"+-5", true},
      {u"AAAA", u"____", u"\u00e91", false},
      {u"DDDD", u"____", u"\uff11", false},
      {u"HHHH", u"____", u"\uff21", false},
      {u"AAAA", u"____", u"\u0663", false},
  };
  for (const auto& c : cases) {
    const InputMask m = MaskOf(c.mask, c.inputTemplate);
    // The pointer difference is the row's index in the table, needed because many rows share a
    // mask.
    EXPECT_EQ(m.TextFitsMask(c.text), c.fits) << ToLatin1Lossy(c.mask) << " with text #" << (&c - cases);
  }
}

TEST(CandidateTest, CharacterReplacesTheSelectionOrInsertsAtTheCaret) {
  EXPECT_EQ(CandidateAfterChar(u"1234", 4, 4, u'5'), u"12345");
  EXPECT_EQ(CandidateAfterChar(u"1234", 0, 0, u'5'), u"51234");
  // The two numbers are the selection's start and end, the end excluded: 1 to 3 covers "23", which
  // the 5 replaces. Equal numbers are a caret.
  EXPECT_EQ(CandidateAfterChar(u"1234", 1, 3, u'5'), u"154");
  EXPECT_EQ(CandidateAfterChar(u"1234", 0, 4, u'5'), u"5");
  // A caret beyond the text counts as its end, so 9 acts like 4.
  EXPECT_EQ(CandidateAfterChar(u"1234", 9, 9, u'5'), u"12345");
}

TEST(CandidateTest, BackspaceRemovesTheSelectionOrTheCharacterBeforeTheCaret) {
  EXPECT_EQ(CandidateAfterChar(u"1234", 4, 4, kBackspace), u"123");
  EXPECT_EQ(CandidateAfterChar(u"1234", 2, 2, kBackspace), u"134");
  // With nothing before the caret the text stays as it is.
  EXPECT_EQ(CandidateAfterChar(u"1234", 0, 0, kBackspace), u"1234");
  // With a selection, Backspace removes only that and not the character before it as well.
  EXPECT_EQ(CandidateAfterChar(u"1234", 1, 3, kBackspace), u"14");
  EXPECT_EQ(CandidateAfterChar(u"", 0, 0, kBackspace), u"");
}

TEST(CandidateTest, DeleteRemovesTheSelectionOrTheCharacterAtTheCaret) {
  EXPECT_EQ(CandidateAfterDelete(u"1234", 0, 0), u"234");
  EXPECT_EQ(CandidateAfterDelete(u"1234", 2, 2), u"124");
  // At the end of the text there is nothing to delete.
  EXPECT_EQ(CandidateAfterDelete(u"1234", 4, 4), u"1234");
  EXPECT_EQ(CandidateAfterDelete(u"1234", 1, 3), u"14");
  // A selection given backwards, 3 to 1, acts like 1 to 3.
  EXPECT_EQ(CandidateAfterDelete(u"1234", 3, 1), u"14");
}

// A key goes through when the text it would leave fits the mask.
struct KeyCase {
  const char16_t* mask;
  const char16_t* text;
  size_t start;
  size_t end;
  char16_t key;  // 0x7F stands for the Delete key
  bool passes;
};

TEST(KeyFilterTest, KeysPassWhenTheirCandidateFits) {
  // Only a marker within the table: it selects CandidateAfterDelete below and is never passed on
  // as a character.
  constexpr char16_t kDelete = 0x7F;
  // A key that changes nothing passes, as with Backspace at the start of a full field, because the
  // text still fits. Control characters other than Backspace are put into the candidate like any
  // character and fail, as no cell takes them. In "12-34", Backspace at 3 or Delete at 2 removes
  // the '-' and leaves "1234", whose 3 would land on the literal.
  const KeyCase cases[] = {
      // Decimal serial number: nine digits at most, digits only.
      {u"DDDDDDDDD", u"12345678", 8, 8, u'9', true},
      {u"DDDDDDDDD", u"123456789", 9, 9, u'0', false},
      {u"DDDDDDDDD", u"1234", 4, 4, u'a', false},
      {u"DDDDDDDDD", u"123456789", 9, 9, kBackspace, true},
      {u"DDDDDDDDD", u"123456789", 0, 0, kBackspace, true},
      {u"DDDDDDDDD", u"123456789", 4, 4, kDelete, true},
      {u"DDDDDDDDD", u"123456789", 9, 9, kDelete, true},
      // Typing over a selection of a full field.
      {u"DDDDDDDDD", u"123456789", 0, 9, u'7', true},
      {u"DDDDDDDDD", u"123456789", 3, 4, u'0', true},
      {u"DDDDDDDDD", u"123456789", 0, 9, u'x', false},
      // Hexadecimal: both cases, nothing beyond F.
      {u"HHHHHHHHHHHHHHHH", u"", 0, 0, u'a', true},
      {u"HHHHHHHHHHHHHHHH", u"", 0, 0, u'F', true},
      {u"HHHHHHHHHHHHHHHH", u"ab", 2, 2, u'g', false},
      {u"HHHHHHHHHHHHHHHH", u"ab", 2, 2, u'G', false},
      {u"HHHHHHHHHHHHHHHH", u"0123456789ABCDEF", 16, 16, u'0', false},
      // Control characters: Ctrl+C, Ctrl+V, Ctrl+X, Enter, Escape, Tab.
      {u"HHHHHHHHHHHHHHHH", u"ab", 0, 2, 3, false},
      {u"HHHHHHHHHHHHHHHH", u"ab", 2, 2, 22, false},
      {u"HHHHHHHHHHHHHHHH", u"ab", 0, 2, 24, false},
      {u"DDDDDDDDD", u"12", 2, 2, 13, false},
      {u"DDDDDDDDD", u"12", 2, 2, 27, false},
      {u"DDDDDDDDD", u"12", 2, 2, 9, false},
      // Non-ASCII characters, digits of other scripts included.
      {u"DDDDDDDDD", u"12", 2, 2, u'\u0661', false},
      {u"HHHHHHHHHHHHHHHH", u"12", 2, 2, u'\uff41', false},
      {u"DDDDDDDDD", u"12", 2, 2, u'\u00b2', false},
      // A literal '-': keys that would break the pattern are dropped.
      {u"DD-DD", u"12-34", 3, 3, kBackspace, false},
      {u"DD-DD", u"12-34", 2, 2, kDelete, false},
      {u"DD-DD", u"12-3", 4, 4, kBackspace, true},
      {u"DD-DD", u"1", 1, 1, u'-', true},
      {u"DD-DD", u"12", 2, 2, u'3', false},
  };
  for (const auto& c : cases) {
    const InputMask m = MaskOf(c.mask, TemplateOf(c.mask));
    // The filter has two steps: build the text the key would leave, then test that whole text
    // against the mask.
    const Text candidate = c.key == kDelete ? CandidateAfterDelete(c.text, c.start, c.end)
                                            : CandidateAfterChar(c.text, c.start, c.end, c.key);
    EXPECT_EQ(m.TextFitsMask(candidate), c.passes) << ToLatin1Lossy(c.mask) << " with key case #" << (&c - cases);
  }
}

}  // namespace
}  // namespace tesvar::controls
