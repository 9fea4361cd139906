#include "core/record_config.h"

#include <gtest/gtest.h>

#include "fake_ini_reader.h"

namespace tesvar {
namespace {

// A connection string is read whole however long it is: one cut at the
// reader's room would lose its last attributes without a word.
TEST(RecordConfig, DatabaseIsReadWholeAtAnyLength) {
  for (const size_t length : {size_t{0}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{10000}}) {
    testing::FakeIniReader ini;
    Text database = u"DSN=Line;Options=" + Text(length, u'x');
    ini.Set(u"Production", u"Database", database);
    EXPECT_EQ(core::ReadProductionConfig(ini, u"Setting.ini").database, database) << length;
  }
}

TEST(RecordConfig, RecordsAndGuardAreOnUnlessOff) {
  testing::FakeIniReader ini;
  EXPECT_TRUE(core::ReadProductionConfig(ini, u"Setting.ini").records.enabled);
  ini.Set(u"Production", u"SerialGuard", u"OFF");
  const core::ProductionConfig config = core::ReadProductionConfig(ini, u"Setting.ini");
  EXPECT_TRUE(config.records.enabled);
  EXPECT_FALSE(config.records.serialGuard);
  EXPECT_TRUE(config.records.returnFailedSerials);
  ini.Set(u"Production", u"ReturnFailedSerials", u"off");
  EXPECT_FALSE(core::ReadProductionConfig(ini, u"Setting.ini").records.returnFailedSerials);
}

TEST(RecordConfig, OwnEarlierSessionsAreEndedUnlessOff) {
  testing::FakeIniReader ini;
  EXPECT_TRUE(core::ReadProductionConfig(ini, u"Setting.ini").endOwnEarlierSession);
  ini.Set(u"Production", u"EndOwnEarlierSession", u"Off");
  EXPECT_FALSE(core::ReadProductionConfig(ini, u"Setting.ini").endOwnEarlierSession);
}

TEST(RecordConfig, TheGangsSerialWriteWaitingPressAndSiteProofAreOnUnlessOff) {
  const struct {
    const char16_t* written;
    bool on;
  } cases[] = {{nullptr, true}, {u"on", true}, {u"OFF", false}, {u"off", false}, {u"no", true}};
  for (const auto& c : cases) {
    testing::FakeIniReader ini;
    if (c.written != nullptr) {
      ini.Set(u"Production", u"GangSerialEveryChip", c.written);
      ini.Set(u"Production", u"GangPressWaits", c.written);
      ini.Set(u"Production", u"GangSiteProof", c.written);
    }
    const core::ProductionConfig config = core::ReadProductionConfig(ini, u"Setting.ini");
    const std::string trace = c.written != nullptr ? ToLatin1Lossy(c.written) : "absent";
    EXPECT_EQ(config.gangSerialEveryChip, c.on) << trace;
    EXPECT_EQ(config.gangPressWaits, c.on) << trace;
    EXPECT_EQ(config.gangSiteProof, c.on) << trace;
  }
}

// The copy before a migration ships on, the installation check's reading of
// every page off: each goes back to what the station did before only when
// written so.
TEST(RecordConfig, TheMigrationsCopyIsOnUnlessOffAndDoctorReadsEveryPageOnlyWhenOn) {
  const struct {
    const char16_t* written;
    bool backup;
    bool everyPage;
  } cases[] = {{nullptr, true, false}, {u"on", true, true}, {u"ON", true, true},
               {u"off", false, false}, {u"Off", false, false}, {u"yes", true, false}};
  for (const auto& c : cases) {
    testing::FakeIniReader ini;
    if (c.written != nullptr) {
      ini.Set(u"Production", u"BackupBeforeMigrating", c.written);
      ini.Set(u"Production", u"DoctorReadsEveryPage", c.written);
    }
    const core::ProductionConfig config = core::ReadProductionConfig(ini, u"Setting.ini");
    const std::string trace = c.written != nullptr ? ToLatin1Lossy(c.written) : "absent";
    EXPECT_EQ(config.backupBeforeMigrating, c.backup) << trace;
    EXPECT_EQ(config.doctorReadsEveryPage, c.everyPage) << trace;
  }
}

// The gang's limit ships at 3, the single station's at 0 (never), so that
// the station behaves as it always did until a line sets it.
TEST(RecordConfig, FailureLimitsAreWholeNumbersOrTheirDefaults) {
  const struct {
    const char16_t* written;
    uint32_t limit;  // as written, or -1 for the default
  } cases[] = {{nullptr, ~0u}, {u"0", 0}, {u"5", 5}, {u"1000", 1000}, {u"1001", ~0u}, {u"-1", ~0u}, {u"2x", ~0u}, {u"", ~0u}};
  for (const auto& c : cases) {
    testing::FakeIniReader ini;
    if (c.written != nullptr) {
      ini.Set(u"Production", u"SiteFailureLimit", c.written);
      ini.Set(u"Production", u"StationFailureLimit", c.written);
    }
    const core::ProductionConfig config = core::ReadProductionConfig(ini, u"Setting.ini");
    const std::string trace = c.written != nullptr ? ToLatin1Lossy(c.written) : "absent";
    EXPECT_EQ(config.siteFailureLimit, c.limit == ~0u ? 3u : c.limit) << trace;
    EXPECT_EQ(config.stationFailureLimit, c.limit == ~0u ? 0u : c.limit) << trace;
  }
}

// A gang's silence and writer-action limits; 0 turns the action limit off
// (a writer call may hold its site for ever, as before) but never the silence.
TEST(RecordConfig, GangTimeLimitsAreWholeSecondsOrTheirDefaults) {
  const struct {
    const char16_t* written;
    uint32_t silent;
    uint32_t action;
  } cases[] = {{nullptr, 120, 300}, {u"0", 120, 0},        {u"15", 15, 15}, {u"86400", 86400, 86400},
               {u"86401", 120, 300}, {u"1.5", 120, 300}, {u"", 120, 300}};
  for (const auto& c : cases) {
    testing::FakeIniReader ini;
    if (c.written != nullptr) {
      ini.Set(u"Production", u"SiteSilentSeconds", c.written);
      ini.Set(u"Production", u"WriterActionLimitSeconds", c.written);
    }
    const core::ProductionConfig config = core::ReadProductionConfig(ini, u"Setting.ini");
    const std::string trace = c.written != nullptr ? ToLatin1Lossy(c.written) : "absent";
    EXPECT_EQ(config.siteSilentSeconds, c.silent) << trace;
    EXPECT_EQ(config.writerActionLimitSeconds, c.action) << trace;
  }
}

}  // namespace
}  // namespace tesvar
