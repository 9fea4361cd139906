/*
 * Checks how interface texts are found in an INI file by language and key, how language names map
 * to indexes, and how the window title is put together. A fake reader stands in for the file. A
 * missing text is not an error: the lookup falls back to the key itself.
 */
#include "config/language_text.h"

#include <gtest/gtest.h>

#include "fake_ini_reader.h"
#include "config/languages.h"
#include "ui/text_tables.h"

namespace tesvar {
namespace {

TEST(LanguageText, LooksUpTheKeyInTheLanguageSection) {
  testing::FakeIniReader ini;
  ini.Set(u"English", u"IDS_RESET", u"Reset");
  ini.Set(u"Traditional Chinese", u"IDS_RESET", u"重設");
  ini.Set(u"English", u"TWO", u"Line one#nLine two");
  // The file cannot hold a line break in a key, so the lookup writes it as #n before searching and
  // turns #n back in what it returns. The carriage return stays as it is.
  ini.Set(u"English", u"Line\r#nbreak", u"found through #n");
  ini.Set(u"English", u"EMPTY", u"");
  ini.Set(u"English", u"LONG", Text(1200, u'x'));
  ini.Set(u"English", u"IDS_SAVE_FILE", u"Save");

  // Trailing spaces are trimmed before the text is cut to 999 characters. So 998 letters plus "
  // tail" keep one space at the end, while 998 letters plus four spaces lose all four.
  const struct {
    const char16_t* language;
    Text key;
    Text expected;
  } cases[] = {
      {u"English", u"IDS_RESET", u"Reset"},
      {u"Traditional Chinese", u"IDS_RESET", u"重設"},
      {u"Simplified Chinese", u"IDS_RESET", u"IDS_RESET"},
      {u"", u"IDS_RESET", u"IDS_RESET"},
      {u"English", u"TWO", u"Line one\nLine two"},
      {u"English", u"Line\r\nbreak", u"found through \n"},
      {u"English", u"Missing\nkey", u"Missing\nkey"},
      {u"English", u"EMPTY", u""},
      {u"English", Text(1200, u'k'), Text(999, u'k')},
      {u"English", Text(998, u'k') + u" tail", Text(998, u'k') + u" "},
      {u"English", Text(998, u'k') + u"    ", Text(998, u'k')},
      {u"English", u"LONG", Text(999, u'x')},
      {u"English", u"IDS_SAVE_FILE ", u"Save"},
      {u"English", u"IDS_SAVEAS_FILE ", u"IDS_SAVEAS_FILE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookUpLanguageText(ini, u"C:\\S\\Setting.ini", c.language, c.key), c.expected)
        << ToLatin1Lossy(c.key.substr(0, 40));
  }
  EXPECT_EQ(ini.lastFile, u"C:\\S\\Setting.ini");
}

TEST(LanguageText, WithoutLanguageSectionsEveryLabelIsItsKey) {
  testing::FakeIniReader ini;
  ini.Set(u"Config", u"MCU", u"QN47M2208");
  for (const MenuTextKey& item : MenuTextKeys()) {
    // Some keys may end in spaces, and the fallback returns them trimmed, so the expected text is
    // trimmed as well.
    EXPECT_EQ(LookUpLanguageText(ini, u"S.ini", u"English", item.key), TrimRight(item.key, u" "));
  }
  EXPECT_EQ(LookUpLanguageText(ini, u"S.ini", u"English", u"Simplified Chinese"), u"Simplified Chinese");
}

TEST(Languages, NamesMatchWithoutRegardToCase) {
  // The second argument is the index returned for an unknown name. It differs from the expected
  // index here, so a match is proven.
  EXPECT_EQ(LanguageIndexOf(u"ENGLISH", 2), 0);
  EXPECT_EQ(LanguageIndexOf(u"traditional chinese", 0), 2);
  EXPECT_EQ(LanguageIndexOf(u"Simplified Chinese", 0), 1);
  EXPECT_EQ(LanguageIndexOf(u"", 0), 0);
  EXPECT_EQ(LanguageIndexOf(u"Klingon", 1), 1);
  EXPECT_EQ(LanguageName(2), u"Traditional Chinese");
}

TEST(WindowTitle, ShowsTheFileNameAndTheChangedMark) {
  EXPECT_EQ(ComposeWindowTitle(u"Station", u"C:\\Work\\Board.wqf", true), u"Station-Board.wqf*");
  EXPECT_EQ(ComposeWindowTitle(u"Station", u"C:\\Work\\Board.wqf", false), u"Station-Board.wqf");
  // Without a file there is neither a dash nor a changed mark, even though the flag is set.
  EXPECT_EQ(ComposeWindowTitle(u"Station", u"", true), u"Station");
  EXPECT_EQ(ComposeWindowTitle(u"Station", u"Board.wqf", false), u"Station-Board.wqf");
}

}  // namespace
}  // namespace tesvar
