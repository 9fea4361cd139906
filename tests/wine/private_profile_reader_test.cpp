// The INI rules the station relies on, checked against the platform's own
// private-profile reading.
#include "config/win/private_profile_reader.h"

#include <windows.h>

#include <fstream>
#include <gtest/gtest.h>

#include "config/language_text.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

// Checks PrivateProfileReader against INI files written to the temp folder just before they are
// read. A test hands its text to WriteUtf16, then asks for keys through Read, or passes the reader
// to LookUpLanguageText for the rules that sit on top of it. The tests share one file name, so
// TearDown deletes the file and the next test starts without it.
class PrivateProfileReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    path_ = wnd::FromW(dir) + u"tesvar_ini_test.ini";
  }
  void TearDown() override { DeleteFileW(wnd::W(path_)); }

  // Writes the text as UTF-16LE with a byte-order mark, as Setting.ini ships.
  void WriteUtf16(const Text& content) {
    // Binary mode stops the runtime from putting a CR byte before each 0x0A byte, which would
    // shift the 16-bit units after it.
    std::ofstream out(wnd::W(path_), std::ios::binary);
    out.write("\xFF\xFE", 2);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size() * 2));
  }
  Text Read(TextView section, TextView key, TextView fallback = u"<default>", size_t capacity = 1000) {
    return reader_.GetString(path_, section, key, fallback, capacity);
  }

  Text path_;
  PrivateProfileReader reader_;
};

TEST_F(PrivateProfileReaderTest, SectionAndKeyIgnoreCaseAndBlanks) {
  WriteUtf16(u"[English]\r\nIDS_RESET=Reset\r\n  IDS_PADDED  =   padded value   \r\n");
  EXPECT_EQ(Read(u"english", u"ids_reset"), u"Reset");
  EXPECT_EQ(Read(u"ENGLISH", u"IDS_PADDED"), u"padded value");
  EXPECT_EQ(Read(u"English", u"IDS_SAVE_FILE "), u"<default>");
  EXPECT_EQ(Read(u"English", u"IDS_RESET "), u"Reset");
}

TEST_F(PrivateProfileReaderTest, OnePairOfQuotesIsRemoved) {
  WriteUtf16(u"[S]\r\nA=\"quoted text\"\r\nB=\"\"twice\"\"\r\nC=\r\n");
  EXPECT_EQ(Read(u"S", u"A"), u"quoted text");
  // Only the outer pair goes, so two quotes on each side leave one on each side.
  EXPECT_EQ(Read(u"S", u"B"), u"\"twice\"");
  EXPECT_EQ(Read(u"S", u"C"), u"");
}

TEST_F(PrivateProfileReaderTest, MissingFileSectionOrKeyGiveTheDefault) {
  // Nothing has been written yet, so this read finds no file at all.
  EXPECT_EQ(Read(u"English", u"IDS_RESET"), u"<default>");
  WriteUtf16(u"[English]\r\nIDS_RESET=Reset\r\n");
  EXPECT_EQ(Read(u"Simplified Chinese", u"IDS_RESET"), u"<default>");
  EXPECT_EQ(Read(u"English", u"IDS_MISSING"), u"<default>");
}

TEST_F(PrivateProfileReaderTest, ChineseTextsOfAUtf16FileReadBack) {
  WriteUtf16(u"[Traditional Chinese]\r\nIDS_RESET=重設\r\n[Simplified Chinese]\r\nIDS_RESET=重置\r\n");
  EXPECT_EQ(Read(u"Traditional Chinese", u"IDS_RESET"), u"重設");
  EXPECT_EQ(Read(u"Simplified Chinese", u"IDS_RESET"), u"重置");
}

TEST_F(PrivateProfileReaderTest, LanguageLookupRulesHoldOnTheRealReader) {
  WriteUtf16(u"[English]\r\nTWO=Line one#nLine two\r\nLONG=" + Text(1500, u'x') + u"\r\n");
  EXPECT_EQ(LookUpLanguageText(reader_, path_, u"English", u"TWO"), u"Line one\nLine two");
  // 1500 characters are cut to 999, which with a terminator fill a buffer of 1000.
  EXPECT_EQ(LookUpLanguageText(reader_, path_, u"English", u"LONG").size(), 999u);
  EXPECT_EQ(LookUpLanguageText(reader_, path_, u"English", u"Not\nthere  "), u"Not\nthere");
  EXPECT_EQ(LookUpLanguageText(reader_, path_, u"", u"IDS_RESET"), u"IDS_RESET");
  // The key has 1003 characters and comes back as 999: 998 letters and one blank. That blank
  // survives, so trailing blanks are not trimmed after the cut.
  EXPECT_EQ(LookUpLanguageText(reader_, path_, u"English", Text(998, u'k') + u" tail"), Text(998, u'k') + u" ");
}

}  // namespace
}  // namespace tesvar
