/*
 * Checks how a shipped settings file is merged into an installed one, so that missing keys and
 * sections arrive while every installed line stays as it was. The first tests work on text and
 * give the rules for where additions go and how they are counted. The encoding test then covers
 * the step around that merge: bytes are split into an encoding and text units, and joined again
 * without loss. The last test runs the whole path from installed bytes to merged bytes. The same
 * shipped text serves as the reference in all the merges.
 */
#include "config/settings_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings_encoding.h"
#include "common/utf8_text.h"
#include "utf16_file_bytes.h"

namespace tesvar {
namespace {

// The order of keys and sections matters here, since a missing key is placed after the shipped key
// before it and missing sections are appended in this order. The comment inside [Production] shows
// that a section added whole brings its comments along. Changing this text changes the expected
// results throughout the file.
const char kShipped[] =
    "; shipped\r\n"
    "[Config]\r\n"
    "MCU=QN47M2208\r\n"
    "AccessString=tesvar0station16\r\n"
    "ProjectKey=k7q2m9x4w1z8c5v3\r\n"
    "\r\n"
    "[Production]\r\n"
    "; records\r\n"
    "Records=on\r\n"
    "Database=\r\n"
    "\r\n"
    "[English]\r\n"
    "IDS_TITLE=Station\r\n"
    "IDS_RECORDS=Records unavailable\r\n";

// An installed value is never replaced, even if it differs from the shipped one. A missing key
// goes after its nearest shipped predecessor, or right after the header if it is the first. With
// only MCU present, AccessString goes after MCU, and ProjectKey then goes after the AccessString
// just added. If the predecessor occurs twice in the section, the addition follows the later one.
// Line endings of additions follow the installed file.
TEST(SettingsMerge, AddsWhatIsMissingAndKeepsEveryInstalledLine) {
  const struct {
    const char* what;
    std::string installed;
    std::string expected;
    // Keys that arrive as part of a whole new section are counted in sections only. The empty file
    // therefore gives 0 keys and 3 sections, although every shipped key was added.
    size_t keys, sections;
  } cases[] = {
      {"an up-to-date file stays byte for byte", kShipped, kShipped, 0, 0},
      {"a missing key goes after the shipped key before it; an edited value stays",
       "[Config]\r\nMCU=EDITED\r\nProjectKey=mine\r\n[Production]\r\nRecords=off\r\nDatabase=\r\n[English]\r\n"
       "IDS_TITLE=Mine\r\nIDS_RECORDS=Mine too\r\n",
       "[Config]\r\nMCU=EDITED\r\nAccessString=tesvar0station16\r\nProjectKey=mine\r\n[Production]\r\nRecords=off\r\n"
       "Database=\r\n[English]\r\nIDS_TITLE=Mine\r\nIDS_RECORDS=Mine too\r\n",
       1, 0},
      {"a missing section comes whole at the end with its comments, after a blank line",
       "[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n",
       "[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n"
       "\r\n[Production]\r\n; records\r\nRecords=on\r\nDatabase=\r\n",
       0, 1},
      {"names compare without regard to case; blanks around a key do not matter",
       "[config]\nmcu = X\n  ACCESSSTRING=a\nprojectkey=b\n[PRODUCTION]\nrecords=on\ndatabase=\n[english]\n"
       "ids_title=T\nids_records=R\n",
       "[config]\nmcu = X\n  ACCESSSTRING=a\nprojectkey=b\n[PRODUCTION]\nrecords=on\ndatabase=\n[english]\n"
       "ids_title=T\nids_records=R\n",
       0, 0},
      {"LF-only files get LF additions; a first key goes after the header",
       "[Config]\nAccessString=a\nProjectKey=b\n[Production]\nRecords=on\nDatabase=\n[English]\nIDS_TITLE=T\n",
       "[Config]\nMCU=QN47M2208\nAccessString=a\nProjectKey=b\n[Production]\nRecords=on\nDatabase=\n[English]\n"
       "IDS_TITLE=T\nIDS_RECORDS=Records unavailable\n",
       2, 0},
      {"a last line without an ending gets one before the additions",
       "[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R",
       "[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n"
       "\r\n[Production]\r\n; records\r\nRecords=on\r\nDatabase=\r\n",
       0, 1},
      {"a last line ended by a lone CR gets a whole ending before the additions",
       "[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n[Production]\r\nRecords=on\r\nDatabase=\r\n[English]\r",
       "[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n[Production]\r\nRecords=on\r\nDatabase=\r\n[English]\r\r\n"
       "IDS_TITLE=Station\r\nIDS_RECORDS=Records unavailable\r\n",
       2, 0},
      {"duplicate sections and keys stay; a key of either copy counts; additions go to the first copy",
       "[Config]\r\nMCU=1\r\nMCU=2\r\n[English]\r\nIDS_TITLE=T\r\n[Config]\r\nProjectKey=b\r\n[Production]\r\n"
       "Records=on\r\nDatabase=\r\n[English]\r\nIDS_RECORDS=R\r\n",
       "[Config]\r\nMCU=1\r\nMCU=2\r\nAccessString=tesvar0station16\r\n[English]\r\nIDS_TITLE=T\r\n[Config]\r\n"
       "ProjectKey=b\r\n[Production]\r\nRecords=on\r\nDatabase=\r\n[English]\r\nIDS_RECORDS=R\r\n",
       1, 0},
      {"lines without '=', stray text and lines before any section stay where they are",
       "stray before\r\n[Config]\r\nno equals sign here\r\nMCU=X\r\n=no name\r\n\x01\x02 junk\r\n",
       "stray before\r\n[Config]\r\nno equals sign here\r\nMCU=X\r\nAccessString=tesvar0station16\r\n"
       "ProjectKey=k7q2m9x4w1z8c5v3\r\n=no name\r\n\x01\x02 junk\r\n"
       "\r\n[Production]\r\n; records\r\nRecords=on\r\nDatabase=\r\n"
       "\r\n[English]\r\nIDS_TITLE=Station\r\nIDS_RECORDS=Records unavailable\r\n",
       2, 2},
      {"an empty file becomes the shipped sections",
       "",
       "[Config]\r\nMCU=QN47M2208\r\nAccessString=tesvar0station16\r\nProjectKey=k7q2m9x4w1z8c5v3\r\n"
       "\r\n[Production]\r\n; records\r\nRecords=on\r\nDatabase=\r\n"
       "\r\n[English]\r\nIDS_TITLE=Station\r\nIDS_RECORDS=Records unavailable\r\n",
       0, 3},
      {"a commented key is not a key: the shipped one is added beside the comment",
       "[Config]\r\n;MCU=old\r\nMCU=X\r\nAccessString=a\r\n;ProjectKey=b\r\n[Production]\r\nRecords=on\r\nDatabase=\r\n"
       "[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n",
       "[Config]\r\n;MCU=old\r\nMCU=X\r\nAccessString=a\r\nProjectKey=k7q2m9x4w1z8c5v3\r\n;ProjectKey=b\r\n"
       "[Production]\r\nRecords=on\r\nDatabase=\r\n[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n",
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The merge works on UTF-16 text while the table is written in UTF-8, so both inputs are
    // converted here and the result is converted back for the comparison.
    const SettingsMerge merge = MergeSettingsText(FromUtf8(c.installed), FromUtf8(kShipped));
    EXPECT_EQ(ToUtf8(merge.text), c.expected);
    EXPECT_EQ(merge.addedKeys, c.keys);
    EXPECT_EQ(merge.addedSections, c.sections);
  }
}

// The first merge adds IDS_RECORDS to [English] and appends the other two sections behind it, so
// the sections no longer stand in the shipped order. The second merge must still recognise all of
// them, or a file would grow with each run.
TEST(SettingsMerge, MergingTwiceAddsNothingMore) {
  const Text once = MergeSettingsText(u"[English]\r\nIDS_TITLE=Mine\r\n", FromUtf8(kShipped)).text;
  const SettingsMerge twice = MergeSettingsText(once, FromUtf8(kShipped));
  EXPECT_EQ(twice.text, once);
  EXPECT_EQ(twice.addedKeys + twice.addedSections, 0u);
}

// The comparisons stay in UTF-16 because UTF-8 has no form for a lone surrogate, and a conversion
// could hide a change to it.
TEST(SettingsMerge, KeepsUnitsItCannotReadAndChineseValues) {
  // A lone surrogate (a file cut inside a character) and a Chinese value.
  Text broken = u"broken=";
  broken += static_cast<char16_t>(0xD800);
  const Text installed = u"[English]\r\nIDS_TITLE=\u5de5\u7ad9\r\n" + broken;
  const Text merged = MergeSettingsText(installed, FromUtf8(kShipped)).text;
  // The 25 units are the header with its line ending (11), the key with its equals sign (10), the
  // two Chinese characters and the second line ending.
  EXPECT_EQ(merged.substr(0, 25), u"[English]\r\nIDS_TITLE=\u5de5\u7ad9\r\n");
  // IDS_RECORDS follows IDS_TITLE, so it lands above the broken line. That line had no ending and
  // gets one, because whole sections are appended after it.
  EXPECT_NE(merged.find(u"IDS_RECORDS=Records unavailable\r\n" + broken + u"\r\n"), Text::npos);
}

using testing::Utf16Le;

// The encoding is told from the mark if there is one, and otherwise from the bytes. Bytes below
// 0x80 alone count as ASCII, valid UTF-8 sequences as UTF-8 without a mark, and anything else as
// an eight-bit code page.
TEST(SettingsEncoding, TellsHowAFileIsStoredAndGivesItsBytesBack) {
  const struct {
    const char* what;
    std::string bytes;
    SettingsEncoding encoding;
    // The readable text leaves out the mark and an odd last byte. Bytes of an eight-bit code page
    // that are not valid UTF-8 each show as U+FFFD, so two such bytes give two replacement
    // characters.
    const char* readable;
  } cases[] = {
      {"UTF-16 with its mark", Utf16Le("[English]\r\nA=\xE5\xB7\xA5"), SettingsEncoding::Utf16LittleEndian,
       "[English]\r\nA=\xE5\xB7\xA5"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\x00[\x00]", 6), SettingsEncoding::Utf16BigEndian, "[]"},
      {"UTF-16 cut inside a unit keeps the odd byte", Utf16Le("[A]") + "x", SettingsEncoding::Utf16LittleEndian,
       "[A]"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[A]\r\nB=\xE5\xB7\xA5", SettingsEncoding::Utf8WithMark,
       "[A]\r\nB=\xE5\xB7\xA5"},
      {"UTF-8 without a mark, with a Chinese text", "[A]\r\nB=\xE5\xB7\xA5", SettingsEncoding::Utf8WithoutMark,
       "[A]\r\nB=\xE5\xB7\xA5"},
      {"plain ASCII", "[A]\r\nB=1", SettingsEncoding::Ascii, "[A]\r\nB=1"},
      {"a legacy code page", "[A]\r\nB=\xA4\xA4", SettingsEncoding::EightBit, "[A]\r\nB=\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsBytes split = SplitSettingsBytes(c.bytes);
    EXPECT_EQ(split.encoding, c.encoding);
    EXPECT_EQ(ToUtf8(ReadableText(split)), c.readable);
    // The units go back unchanged, so every input byte has to return, including what the readable
    // text cannot show: the mark, the odd byte and the code page bytes. A merge relies on this to
    // leave installed content alone.
    EXPECT_EQ(JoinSettingsBytes(split, split.units), c.bytes);
  }
}

TEST(SettingsMerge, AFileKeepsItsEncodingAndEveryByte) {
  // The shipped side is UTF-16 in every case, so the additions have to be converted to whatever
  // encoding the installed file uses.
  const std::string shippedUtf16 = Utf16Le(kShipped);
  const struct {
    const char* what;
    std::string installed;
    std::string expected;
  } cases[] = {
      {"UTF-16 gets UTF-16 additions", Utf16Le("[English]\r\nIDS_TITLE=\xE5\xB7\xA5\r\n"),
       Utf16Le("[English]\r\nIDS_TITLE=\xE5\xB7\xA5\r\nIDS_RECORDS=Records unavailable\r\n"
               "\r\n[Config]\r\nMCU=QN47M2208\r\nAccessString=tesvar0station16\r\nProjectKey=k7q2m9x4w1z8c5v3\r\n"
               "\r\n[Production]\r\n; records\r\nRecords=on\r\nDatabase=\r\n")},
      {"a cut UTF-16 file keeps its odd byte last, after the additions",
       Utf16Le("[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n"
               "[Production]\r\nRecords=on\r\n") + "\x41",
       Utf16Le("[English]\r\nIDS_TITLE=T\r\nIDS_RECORDS=R\r\n[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n"
               "[Production]\r\nRecords=on\r\nDatabase=\r\n") + "\x41"},
      {"a legacy code page keeps its bytes and gets UTF-8 additions",
       "[English]\r\nIDS_TITLE=\xA4\xA4\r\nIDS_RECORDS=R\r\n[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n"
       "[Production]\r\nRecords=on\r\n",
       "[English]\r\nIDS_TITLE=\xA4\xA4\r\nIDS_RECORDS=R\r\n[Config]\r\nMCU=X\r\nAccessString=a\r\nProjectKey=b\r\n"
       "[Production]\r\nRecords=on\r\nDatabase=\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The odd byte of a cut UTF-16 file has to stay behind the additions: placed before them, it
    // would shift every following unit by one byte and make the added text unreadable.
    EXPECT_EQ(MergeSettingsBytes(c.installed, shippedUtf16).bytes, c.expected);
  }
}

}  // namespace
}  // namespace tesvar
