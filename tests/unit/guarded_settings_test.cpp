// What this computer's machine scope overrides in a station folder's
// Setting.ini.
#include "core/guarded_settings.h"

#include <gtest/gtest.h>

namespace tesvar::core {
namespace {

TEST(GuardedSettings, AFolderMaySwitchOperatorModeOnButNeverOffWhenTheComputerHasItOn) {
  // The result is folder or machine, with an unset machine value counting as off. So a machine
  // value of false does not switch off a folder that says true.
  const struct {
    std::optional<bool> machine;
    bool folder;
    bool result;
  } cases[] = {
      {std::nullopt, false, false}, {std::nullopt, true, true}, {false, false, false},
      {false, true, true},          {true, false, true},        {true, true, true},
  };
  for (const auto& c : cases) {
    MachineValues machine;
    machine.operatorMode = c.machine;
    OperatorConfig config;
    config.operatorMode = c.folder;
    // No machine value set here governs this field, so it must come through HonourMachineScope
    // unchanged.
    config.idleSignOutMs = 1234;
    HonourMachineScope(machine, config);
    EXPECT_EQ(config.operatorMode, c.result) << c.machine.value_or(false) << c.machine.has_value() << c.folder;
    EXPECT_EQ(config.idleSignOutMs, 1234u);
  }
}

TEST(GuardedSettings, RecordsAndDatabaseSetForTheComputerWinOverEveryFolder) {
  ProductionConfig copied;
  copied.records.enabled = false;
  copied.database = u"C:\\Users\\op\\mine.db";
  copied.siteFailureLimit = 7;

  ProductionConfig unset = copied;
  // With no machine value set, the folder's own choices stay as they are.
  HonourMachineScope(MachineValues{}, unset);
  EXPECT_FALSE(unset.records.enabled);
  EXPECT_EQ(unset.database, copied.database);

  MachineValues machine;
  machine.records = true;
  // A database that is set but empty still counts as set: it replaces the folder's path instead of
  // leaving it in force.
  machine.database = Text();
  ProductionConfig guarded = copied;
  HonourMachineScope(machine, guarded);
  EXPECT_TRUE(guarded.records.enabled);
  EXPECT_EQ(guarded.database, u"");
  EXPECT_EQ(guarded.siteFailureLimit, 7u);

  // The machine scope wins in both directions: records forced on above are forced off again on the
  // same config.
  machine.records = false;
  machine.database = u"DSN=TesvarLine";
  HonourMachineScope(machine, guarded);
  EXPECT_FALSE(guarded.records.enabled);
  EXPECT_EQ(guarded.database, u"DSN=TesvarLine");
}

// A copied folder may switch the site worker's proof off only where the
// computer has no operator mode.
TEST(GuardedSettings, UnderTheComputersOperatorModeTheGangsSiteAlwaysProvesItsGang) {
  ProductionConfig copied;
  copied.gangSiteProof = false;
  ProductionConfig plain = copied;
  HonourMachineScope(MachineValues{}, plain);
  EXPECT_FALSE(plain.gangSiteProof);
  MachineValues off;
  off.operatorMode = false;
  HonourMachineScope(off, plain);
  EXPECT_FALSE(plain.gangSiteProof);
  // Operator mode has to be on to force the proof; neither the unset nor the false value above
  // touched the folder's choice.
  MachineValues on;
  on.operatorMode = true;
  ProductionConfig guarded = copied;
  HonourMachineScope(on, guarded);
  EXPECT_TRUE(guarded.gangSiteProof);
}

TEST(GuardedSettings, OnAndOffAreTheOnlyValues) {
  // Upper case is accepted, but the whole text must match: a leading blank or one letter more
  // gives no value, which is different from off.
  EXPECT_EQ(OnOffValue(u"on"), std::optional<bool>(true));
  EXPECT_EQ(OnOffValue(u"OFF"), std::optional<bool>(false));
  for (const char16_t* other : {u"", u"1", u"yes", u" on", u"onn"}) EXPECT_FALSE(OnOffValue(other).has_value());
}

}  // namespace
}  // namespace tesvar::core
