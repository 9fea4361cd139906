/*
 * Checks how the tool's settings are read from Setting.ini, with no real file. IniOf turns ini
 * text into a FakeIniReader, from which ReadToolConfig builds the configuration and
 * MissingConfigKey names an absent key. The buzzer tests follow a choice from ChooseBuzzerIndex,
 * which finds the list index, to StoreBuzzerChoice, which turns the index back into the name to
 * keep.
 */
#include "config/tool_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/utf8_text.h"
#include "fake_ini_reader.h"

namespace tesvar {
namespace {

constexpr char16_t kSettingFile[] = u"C:\\Station\\Setting.ini";

// Lines "[Section]" and "key=value" of a Setting.ini.
testing::FakeIniReader IniOf(TextView content) {
  testing::FakeIniReader ini;
  Text section;
  size_t pos = 0;
  while (pos < content.size()) {
    // On a last line without a line end, find returns npos and min cuts it to the content's size.
    // pos then lands one past the size and the loop ends.
    const size_t end = std::min(content.find(u'\n', pos), content.size());
    const TextView line = content.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.front() == u'[') {
      section = line.substr(1, line.find(u']') - 1);
    } else if (const size_t eq = line.find(u'='); eq != TextView::npos) {
      // The line is split at its first equals sign, so a value may hold more of them. A line such
      // as "2=" sets an empty value, which the list cases below rely on.
      ini.Set(section, line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return ini;
}

std::vector<Text> Texts(std::initializer_list<const char16_t*> items) { return {items.begin(), items.end()}; }

// Longer than the 259 characters that the case below expects to be kept.
const Text kLongPackage(300, u'P');

TEST(ToolConfig, ReadsTheConfigurationSections) {
  // The values go by position: chip name, the two package defaults, buzzer default, then the
  // format, package and buzzer lists. A new field in the middle of ToolConfig would shift the
  // values here and in the cases below.
  const ToolConfig full{u"QN47M2208",
                        u"QFN32",
                        u"QFN48",
                        u"Little volume",
                        Texts({u"HEX", u"DEC"}),
                        Texts({u"QFN32", u"QFN48", u"LQFP48"}),
                        Texts({u"Great volume", u"Little volume", u"Mute", u"Alert"})};
  // Lists are read from key 0 upwards and end at the first missing or empty entry: 0=HEX with
  // 2=DEC gives only HEX, and a buzzer list that starts at 1 is empty. The chip name decides over
  // the whole result: if it is absent, empty or longer than 15 characters, there is no
  // configuration, even when other sections are filled.
  const struct {
    const char* what;
    Text ini;
    std::optional<ToolConfig> expected;
  } cases[] = {
      {"all sections",
       u"[Config]\nMCU=QN47M2208\nVeskPackageDefault=QFN32\nVesk2PackageDefault=QFN48\nBuzzerDefault=Little volume\n"
       u"[Format]\n0=HEX\n1=DEC\n[Packages]\n0=QFN32\n1=QFN48\n2=LQFP48\n"
       u"[Buzzer]\n0=Great volume\n1=Little volume\n2=Mute\n3=Alert\n",
       full},
      {"names in other letter case and out of order",
       u"[buzzer]\n3=Alert\n2=Mute\n1=Little volume\n0=Great volume\n[FORMAT]\n1=DEC\n0=HEX\n"
       u"[packages]\n0=QFN32\n1=QFN48\n2=LQFP48\n"
       u"[config]\nmcu=QN47M2208\nbuzzerdefault=Little volume\nVESKPACKAGEDEFAULT=QFN32\nvesk2packagedefault=QFN48\n",
       full},
      {"only the chip", u"[Config]\nMCU=QN47M2208\n", ToolConfig{u"QN47M2208", {}, {}, {}, {}, {}, {}}},
      {"gap and empty value end the lists",
       u"[Config]\nMCU=X\n[Format]\n0=HEX\n2=DEC\n[Packages]\n0=A\n1=B\n2=\n3=D\n[Buzzer]\n1=Little volume\n",
       ToolConfig{u"X", {}, {}, {}, Texts({u"HEX"}), Texts({u"A", u"B"}), {}}},
      {"a long value is cut to 259 characters", u"[Config]\nMCU=X\n[Packages]\n0=" + kLongPackage + u"\n",
       ToolConfig{u"X", {}, {}, {}, {}, {kLongPackage.substr(0, 259)}, {}}},
      {"chip name of 15 characters", u"[Config]\nMCU=QN47M2208-ABCDE\n",
       ToolConfig{u"QN47M2208-ABCDE", {}, {}, {}, {}, {}, {}}},
      {"chip name of 16 characters", u"[Config]\nMCU=QN47M2208-ABCDEF\n[Format]\n0=HEX\n", std::nullopt},
      {"chip name empty", u"[Config]\nMCU=\nVeskPackageDefault=QFN32\n[Format]\n0=HEX\n", std::nullopt},
      {"chip name absent", u"[Config]\nVeskPackageDefault=QFN32\n[Format]\n0=HEX\n", std::nullopt},
      {"chip name in another section", u"[Format]\nMCU=QN47M2208\n0=HEX\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ini = IniOf(c.ini);
    const auto got = ReadToolConfig(ini, kSettingFile);
    EXPECT_EQ(ini.lastFile, kSettingFile);
    // ASSERT rather than EXPECT, because the lines below read both optionals and may do so only
    // when both hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->mcuName, c.expected->mcuName);
    EXPECT_EQ(got->veskPackageDefault, c.expected->veskPackageDefault);
    EXPECT_EQ(got->vesk2PackageDefault, c.expected->vesk2PackageDefault);
    EXPECT_EQ(got->buzzerDefault, c.expected->buzzerDefault);
    EXPECT_EQ(got->formatLabels, c.expected->formatLabels);
    EXPECT_EQ(got->packages, c.expected->packages);
    EXPECT_EQ(got->buzzers, c.expected->buzzers);
  }
}

TEST(ToolConfig, BuzzerChoiceAndStoredName) {
  const auto four = Texts({u"Great volume", u"Little volume", u"Mute", u"Alert"});
  // A profile name that is not empty is the only one looked up; the default counts only when the
  // profile name is empty. So Silent with default Alert gives 0, not Alert's 3. Equal names go to
  // the first entry, and no match gives 0.
  const struct {
    const char* what;
    std::vector<Text> buzzers;
    const char16_t* profileName;
    const char16_t* defaultBuzzer;
    int32_t index;
    const char16_t* storedName;
  } cases[] = {
      {"profile name in other case", four, u"MUTE", u"Little volume", 2, u"Mute"},
      {"no profile name, default second", four, u"", u"little VOLUME", 1, u"Little volume"},
      {"profile name matching nothing does not fall back", four, u"Silent", u"Alert", 0, u"Great volume"},
      {"neither matches", four, u"", u"Silent", 0, u"Great volume"},
      {"neither given", four, u"", u"", 0, u"Great volume"},
      {"first of equal entries", Texts({u"Beep", u"BEEP"}), u"beep", u"", 0, u"Beep"},
      {"empty list keeps the profile name", {}, u"Alert", u"Alert", 0, u"Alert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t index = ChooseBuzzerIndex(c.buzzers, c.profileName, c.defaultBuzzer, 0);
    EXPECT_EQ(index, c.index);
    // Starts as the profile's name, so the empty list shows it left alone, while a match replaces
    // it with the list's spelling: MUTE becomes Mute.
    Text name = c.profileName;
    StoreBuzzerChoice(c.buzzers, index, name);
    EXPECT_EQ(name, c.storedName);
  }
}

TEST(ToolConfig, IndexOutsideTheBuzzerListLeavesTheName) {
  const auto two = Texts({u"Great volume", u"Mute"});
  // One below the list, the first index past its two entries, and one further.
  for (const int32_t index : {-1, 2, 3}) {
    Text name = u"Alert";
    StoreBuzzerChoice(two, index, name);
    EXPECT_EQ(name, u"Alert") << index;
  }
}

TEST(ToolConfig, MissingAccessStringOrProjectKeyIsNamed) {
  struct Case {
    const char16_t* config;
    std::optional<Text> missing;
  };
  // AccessString is checked before ProjectKey and only the first missing key is named, so the case
  // with both in the wrong section reports AccessString. An empty value counts as missing.
  const Case cases[] = {
      {u"[Config]\nAccessString=a\nProjectKey=b\n", std::nullopt},
      {u"[Config]\nProjectKey=b\n", u"[Config] AccessString"},
      {u"[Config]\nAccessString=\nProjectKey=b\n", u"[Config] AccessString"},
      {u"[Config]\nAccessString=a\n", u"[Config] ProjectKey"},
      {u"[Other]\nAccessString=a\nProjectKey=b\n", u"[Config] AccessString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(ToUtf8(c.config)));
    EXPECT_EQ(MissingConfigKey(IniOf(c.config), kSettingFile), c.missing);
  }
}

}  // namespace
}  // namespace tesvar
