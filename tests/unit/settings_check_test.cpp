/*
 * Checks the findings on a settings file's raw bytes: its encoding, a character cut at the end,
 * duplicate and stray lines by number, and text keys that a language section lacks. The installed
 * bytes are judged by themselves and against the shipped ones.
 */
#include "config/settings_check.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf8_text.h"
#include "utf16_file_bytes.h"

namespace tesvar {
namespace {

using testing::Utf16Le;

// The last section writes its key in lower case and still counts as complete. The Chinese texts
// are UTF-8 bytes, so the same constant also serves unconverted as the UTF-8 case.
const std::string kGood =
    "[Config]\r\nMCU=QN47M2208\r\n; a comment\r\n\r\n[English]\r\nIDS_TITLE=Station\r\n"
    "[Simplified Chinese]\r\nIDS_TITLE=\xE5\xB7\xA5\xE7\xAB\x99\r\n[Traditional Chinese]\r\nids_title=\xE5\xB7\xA5\r\n";

TEST(SettingsCheck, NamesWhatTheStationWouldReadWrongly) {
  const struct {
    const char* what;
    std::string installed;
    std::string shipped;
    SettingsEncoding encoding;
    bool cut;
    std::vector<size_t> duplicates, stray;
    std::vector<Text> missing;
  } cases[] = {
      {"a good file", Utf16Le(kGood), "", SettingsEncoding::Utf16LittleEndian, false, {}, {}, {}},
      {"UTF-8 without a mark, with a Chinese text", kGood, "", SettingsEncoding::Utf8WithoutMark, false, {}, {}, {}},
      {"cut inside a character", Utf16Le(kGood) + "x", "", SettingsEncoding::Utf16LittleEndian, true, {}, {}, {}},
      {"a key and a section twice, lines without '=' or section",
       Utf16Le("stray=1\r\n[Config]\r\nMCU=A\r\nmcu=B\r\nno equals\r\n=x\r\n[config]\r\n"), "",
       SettingsEncoding::Utf16LittleEndian, false, {4, 7}, {1, 5, 6}, {}},
      {"a text key one language lacks",
       Utf16Le("[English]\r\nIDS_A=a\r\nIDS_B=b\r\n[Simplified Chinese]\r\nIDS_A=a\r\n[Traditional Chinese]\r\n"
               "IDS_B=b\r\nIDS_A=a\r\n"),
       "", SettingsEncoding::Utf16LittleEndian, false, {}, {}, {u"Simplified Chinese: IDS_B"}},
      {"a text key of the shipped file that no language has", Utf16Le(kGood),
       Utf16Le("[English]\r\nIDS_NEW=n\r\n"), SettingsEncoding::Utf16LittleEndian, false, {}, {},
       {u"English: IDS_NEW", u"Simplified Chinese: IDS_NEW", u"Traditional Chinese: IDS_NEW"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsFindings findings = CheckSettingsBytes(c.installed, c.shipped);
    EXPECT_EQ(findings.encoding, c.encoding);
    EXPECT_EQ(findings.cutInsideCharacter, c.cut);
    EXPECT_EQ(findings.duplicateLines, c.duplicates);
    EXPECT_EQ(findings.strayLines, c.stray);
    EXPECT_EQ(findings.missingTextKeys, c.missing);
  }
  EXPECT_TRUE(EncodingReadsEveryLanguage(SettingsEncoding::Utf16LittleEndian));
  EXPECT_FALSE(EncodingReadsEveryLanguage(SettingsEncoding::Utf8WithoutMark));
}

}  // namespace
}  // namespace tesvar
