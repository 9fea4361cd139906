/*
 * Pins down the rules by which INI lines held in memory are found, read and changed, and by which
 * stored text is cut into lines and put together again. A document is built directly from a list
 * of lines, so no parsing or file access takes part. Finding a section comes first, because the
 * expected reads and writes follow the same bounds: a section starts at its first header and ends
 * before the next header. The plain text and cipher text checks at the end work on strings alone,
 * without a document. Most tests run a table of cases and print the case's description on failure.
 */
#include "project/settings_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tesvar {
namespace {

using Lines = std::vector<Text>;

// Takes the lines by value, so a case table or the shared constant keeps its own copy when a test
// changes the document. Only the lines are set; the file header stays as the default constructor
// leaves it.
SettingsDocument DocumentOf(Lines lines) {
  SettingsDocument doc;
  doc.lines = std::move(lines);
  return doc;
}

// The key a stands in both sections with different values, so a lookup that ignored the section
// would give 1 where 2 is expected. The empty line at index 2 shows which section owns a gap
// before a header.
const Lines kTwoSections = {u"[Setting]", u"a = 1", u"", u"[Other]", u"a = 2"};

// Both bounds are zero-based and inclusive. In the shared lines, Setting covers its header 0, the
// key at 1 and the empty line at 2, which gives {0, 2}. A section with nothing below its header
// has equal bounds, as in {1, 1}. Only spaces may stand before the opening bracket, and the name
// is compared without regard to case but with its inner spaces.
TEST(SettingsDocument, FindsTheFirstOccurrenceOfASection) {
  const struct {
    const char* what;
    Lines lines;
    const char16_t* section;
    std::optional<IniSection> expected;
  } cases[] = {
      {"empty line belongs to the section before the next header", kTwoSections, u"Setting", IniSection{0, 2}},
      {"last section runs to the last line", kTwoSections, u"other", IniSection{3, 4}},
      {"missing section", kTwoSections, u"Third", std::nullopt},
      {"no lines", {}, u"Setting", std::nullopt},
      {"header is the last line", {u"x=1", u"[Setting]"}, u"Setting", IniSection{1, 1}},
      {"second header of the same name ends the first",
       {u"[Setting]", u"a=1", u"[SETTING]", u"b=2"}, u"Setting", IniSection{0, 1}},
      {"header after leading spaces counts", {u"   [Setting]", u"a=1"}, u"Setting", IniSection{0, 1}},
      {"spaces inside the brackets are part of the name", {u"[ Setting ]", u"a=1"}, u"Setting", std::nullopt},
      {"name with inner spaces", {u"[ Setting ]", u"a=1"}, u" setting ", IniSection{0, 1}},
      {"commented header is no header", {u";[Setting]", u"a=1"}, u"Setting", std::nullopt},
      {"commented header does not end a section",
       {u"[Setting]", u"  ;[Other]", u"a=1"}, u"Setting", IniSection{0, 2}},
      {"tab before the bracket is no header", {u"\t[Setting]", u"a=1"}, u"Setting", std::nullopt},
      {"bracket without a closing one is no header",
       {u"[Setting]", u"[Other", u"a=1"}, u"Setting", IniSection{0, 2}},
      {"name ends at the first closing bracket", {u"[Setting]x]", u"a=1"}, u"Setting", IniSection{0, 1}},
  };
  for (const auto& c : cases) {
    const auto found = DocumentOf(c.lines).FindIniSection(c.section);
    // This must stop the test on a mismatch: the lines below dereference both optionals, and one
    // of them would be empty.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->headerLine, c.expected->headerLine) << c.what;
      EXPECT_EQ(found->lastLine, c.expected->lastLine) << c.what;
    }
  }
}

// A line is split at its first equals sign, and spaces, but not tabs, are trimmed from both
// halves. So "k = a b = c=d " gives the key k and the value "a b = c=d". A line whose first
// character after spaces is a semicolon is skipped even if it holds an equals sign.
TEST(SettingsDocument, ReadsValuesByTheLineRules) {
  const struct {
    const char* what;
    Lines lines;
    const char16_t* section;
    const char16_t* key;
    std::optional<Text> expected;
  } cases[] = {
      {"value in the first section", kTwoSections, u"Setting", u"a", u"1"},
      {"same key in another section", kTwoSections, u"Other", u"A", u"2"},
      {"key missing", kTwoSections, u"Setting", u"b", std::nullopt},
      {"section missing", kTwoSections, u"Third", u"a", std::nullopt},
      {"upper case without spaces", {u"[Setting]", u"KEY=v"}, u"setting", u"key", u"v"},
      {"spaces around key, equals sign and value", {u"[Setting]", u"   Key   =   v   "}, u"Setting", u"kEy", u"v"},
      {"inner spaces and later equals signs stay",
       {u"[Setting]", u"k = a b = c=d "}, u"Setting", u"k", u"a b = c=d"},
      {"empty value is found", {u"[Setting]", u"k ="}, u"Setting", u"k", u""},
      {"tabs are not spaces", {u"[Setting]", u"\tk\t=\tv\t"}, u"Setting", u"k", std::nullopt},
      {"key with tabs as written", {u"[Setting]", u"\tk\t=\tv\t"}, u"Setting", u"\tk\t", u"\tv\t"},
      {"first matching line wins", {u"[Setting]", u"k=1", u"K=2"}, u"Setting", u"k", u"1"},
      {"comment with an equals sign is no key line", {u"[Setting]", u" ;k=1", u"k=2"}, u"Setting", u"k", u"2"},
      {"keys under a repeated header are never read",
       {u"[Setting]", u"a=1", u"[Setting]", u"b=2"}, u"Setting", u"b", std::nullopt},
      {"line before any section is in no section", {u"k=0", u"[Setting]"}, u"Setting", u"k", std::nullopt},
      {"chinese value", {u"[Setting]", u"Name = 設定 值"}, u"Setting", u"name", u"設定 值"},
  };
  for (const auto& c : cases) {
    // Comparing the optionals keeps two results apart: a key with nothing after the equals sign
    // yields an empty text, a missing key yields no value at all.
    EXPECT_EQ(DocumentOf(c.lines).GetIniValue(c.section, c.key), c.expected) << c.what;
  }
}

// A written line takes the form "key = value" whatever the old spacing was, while an existing
// section header keeps its spelling. A new key goes in right after the section's last line:
// Setting ends at index 2 in the shared lines, so b lands at index 3, before [Other]. A key that
// exists only under a repeated header counts as missing, just as it does for reading, and is added
// to the first copy.
TEST(SettingsDocument, SetsValuesInPlaceOrAddsThem) {
  const struct {
    const char* what;
    Lines lines;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    Lines expected;
  } cases[] = {
      {"new key goes after the section's trailing empty line", kTwoSections, u"Setting", u"b", u"3",
       {u"[Setting]", u"a = 1", u"", u"b = 3", u"[Other]", u"a = 2"}},
      {"existing key is rewritten with the caller's spelling",
       {u"[Setting]", u"  KEY=old  ", u"x=1"}, u"setting", u"Key", u"new",
       {u"[Setting]", u"Key = new", u"x=1"}},
      {"only the key's own section changes", kTwoSections, u"Other", u"A", u"9",
       {u"[Setting]", u"a = 1", u"", u"[Other]", u"A = 9"}},
      {"new key in the last section is appended", kTwoSections, u"Other", u"c", u"",
       {u"[Setting]", u"a = 1", u"", u"[Other]", u"a = 2", u"c = "}},
      {"missing section is appended with the caller's spelling", kTwoSections, u"Third", u"k", u"v w",
       {u"[Setting]", u"a = 1", u"", u"[Other]", u"a = 2", u"[Third]", u"k = v w"}},
      {"empty document", {}, u"Setting", u"ManufacturerCode", u"1A2B",
       {u"[Setting]", u"ManufacturerCode = 1A2B"}},
      {"key under a repeated header is not changed",
       {u"[Setting]", u"a=1", u"[Setting]", u"b=2"}, u"Setting", u"b", u"3",
       {u"[Setting]", u"a=1", u"b = 3", u"[Setting]", u"b=2"}},
      {"commented key is left alone and the key is added",
       {u"[Setting]", u";k=1", u"; note"}, u"Setting", u"k", u"2",
       {u"[Setting]", u";k=1", u"; note", u"k = 2"}},
      {"header without lines", {u"[Setting]", u"[Other]"}, u"Setting", u"k", u"v",
       {u"[Setting]", u"k = v", u"[Other]"}},
  };
  for (const auto& c : cases) {
    SettingsDocument doc = DocumentOf(c.lines);
    doc.SetIniValue(c.section, c.key, c.value);
    // Comparing the complete list also catches a line that was moved, lost or changed elsewhere in
    // the document.
    EXPECT_EQ(doc.lines, c.expected) << c.what;
  }
}

TEST(SettingsDocument, ValueSetIsReadBack) {
  SettingsDocument doc = DocumentOf(kTwoSections);
  // The padding around the value is not kept: the read below gives 00FF without the spaces.
  doc.SetIniValue(u"Setting", u"SerialNumber", u"  00FF  ");
  doc.SetIniValue(u"New", u"AutoIncrement", u"True");
  EXPECT_EQ(doc.GetIniValue(u"SETTING", u"serialnumber"), u"00FF");
  EXPECT_EQ(doc.GetIniValue(u"new", u"autoincrement"), u"True");
  // The first write pushed this section down by one line and the second added a section after it,
  // so this read shows that neither disturbed it.
  EXPECT_EQ(doc.GetIniValue(u"Other", u"a"), u"2");
}

TEST(SettingsDocument, ClearZeroesTheHeaderAndDropsTheLines) {
  SettingsDocument doc = DocumentOf(kTwoSections);
  // Non-zero numbers are set first, so the zeros checked below can only come from Clear.
  doc.header = {1, 2, 3};
  doc.Clear();
  // The inner parentheses are needed because the preprocessor does not group by braces and would
  // split the macro's arguments at the commas.
  EXPECT_EQ(doc.header, (FileHeader{0, 0, 0}));
  EXPECT_TRUE(doc.lines.empty());
}

// The last line gets a line feed too. That keeps no lines (empty text) apart from one empty line
// (a single line feed), and it is what lets splitting restore the same list.
TEST(PlainText, JoinsEveryLineWithALineFeed) {
  const struct {
    Lines lines;
    const char16_t* expected;
  } cases[] = {
      {{}, u""},
      {{u""}, u"\n"},
      {{u"[Setting]", u"", u"; c", u"k = 設定"}, u"[Setting]\n\n; c\nk = 設定\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPlainText(c.lines), c.expected);
    EXPECT_EQ(SplitPlainText(c.expected), c.lines);
  }
}

// A line exists only once its line feed is reached, so "a\nb" gives just a, and text without any
// line feed gives no lines. Two line feeds in a row enclose an empty line, which is kept.
TEST(PlainText, SplitsAtLineFeedsOnly) {
  const struct {
    const char* what;
    const char16_t* plain;
    Lines expected;
  } cases[] = {
      {"last line without a line feed is lost", u"a\nb", {u"a"}},
      {"no line feed at all", u"a = 1", {}},
      {"empty text", u"", {}},
      {"empty pieces are lines", u"\n\na\n\n", {u"", u"", u"a", u""}},
      {"carriage return stays in the line", u"a\r\nb\r\n", {u"a\r", u"b\r"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitPlainText(c.plain), c.expected) << c.what;
  }
}

// The pieces are joined with nothing between them. A carriage return is dropped only where it
// stands directly before a line feed; one inside a line is kept, as the last case shows.
TEST(CipherText, LineBreaksAndEmptyLinesOfTheStoredTextAreRemoved) {
  const struct {
    const char* what;
    const char16_t* stored;
    const char16_t* expected;
  } cases[] = {
      {"one line", u"QUJD", u"QUJD"},
      {"CR LF between lines", u"QUJD\r\nREVG\r\nR0g=", u"QUJDREVGR0g="},
      {"LF between lines, trailing LF", u"QUJD\nREVG\n", u"QUJDREVG"},
      {"empty lines between parts", u"\r\n\r\nQUJD\n\n\r\nREVG\r\n\r\n", u"QUJDREVG"},
      {"only line ends", u"\r\n\n\r\n", u""},
      {"empty", u"", u""},
      {"lone carriage return is part of its line", u"QU\rJD\r\n", u"QU\rJD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AssembleCipherText(c.stored), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tesvar
