#include <gtest/gtest.h>

#include "actions/action_table.h"
#include "fake_station.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar {
namespace {

using testing::FakeDevices;
using testing::FakeView;

// The core with its records in an SQLite file of a temporary folder, driven
// as the window drives it.
class RecordsFixture : public ::testing::Test {
protected:
  TempFolder folder;
  FakeDevices devices;
  FakeView view;
  core::ProductionStation station{devices, view, view};
  std::string database = folder.File("Production.db");
  bool storeBroken = false;

  void SetUp() override {
    station.SetChip(u"QN47M2208");
    station.SetLanguage(u"English");
    station.SetProjectFile(u"C:\\Line\\Board.wqf");
    station.Project().veskPackage = u"QFN48";
    station.Project().snFormat = kDecimalFormat;
    station.Project().autoIncrement = true;
    view.autoIncrement = true;
    view.serial = u"100";
    Configure(true);
    station.State().InitBegin();
    ASSERT_TRUE(station.InitialiseLibraries(devices::kWriterKindMask, devices::kChipDataInitValue));
    ASSERT_TRUE(station.State().InitEnd(false));
    station.PrepareWriters(false);
    station.State().InitEndHandled(false);
  }

  void Configure(bool guard) {
    core::StationContext context{u"BENCH-7", u"operator", u"1.1.0", 0};
    station.ConfigureRecords(core::RecordSettings{true, guard},
                             [this](std::unique_ptr<records::RecordStore>& store) {
                               if (storeBroken) {
                                 return records::StoreStatus::Failure(records::StoreCode::Unavailable,
                                                                      "C:\\ProgramData\\Tesvar\\Production.db: Access is denied");
                               }
                               return records::OpenSqliteRecordStore(database, {}, store);
                             },
                             context);
  }

  bool Press() {
    const core::RunStart start = station.PressProgram();
    if (!start.start) return false;
    station.State().ActionBegin();
    station.OnActionBegin();
    const int32_t result = station.ExecuteRun(kProductionActions, start.download);
    station.State().ActionEnd();
    station.OnActionEnd(result);
    return true;
  }

  std::vector<records::Record> Records() {
    std::unique_ptr<records::RecordStore> store;
    EXPECT_TRUE(records::OpenSqliteRecordStore(database, {}, store).Ok());
    std::vector<records::Record> all;
    EXPECT_TRUE(store->ForEachRecord("", [&](const records::Record& r) {
      all.push_back(r);
      return true;
    }).Ok());
    return all;
  }
};

TEST_F(RecordsFixture, EveryRunIsRecordedWithWriterCodeSerialAndOutcome) {
  ASSERT_TRUE(Press());
  devices.actionResults[u"ExecuteSmartProgramming"] = 0x1a2b;
  ASSERT_TRUE(Press());
  const std::vector<records::Record> all = Records();
  ASSERT_EQ(all.size(), 2u);
  const records::Attempt& first = all[0].attempt;
  EXPECT_EQ(first.computer, "BENCH-7");
  EXPECT_EQ(first.user, "operator");
  EXPECT_EQ(first.project, "C:\\Line\\Board.wqf");
  EXPECT_EQ(first.mcu, "QN47M2208");
  EXPECT_EQ(first.package, "QFN48");
  EXPECT_EQ(first.writerName, "W1");
  EXPECT_EQ(first.writerPort, "USB1");
  EXPECT_EQ(first.writerIdentity, "0102030405060708090A0B0C0D0E0F1011121314");
  EXPECT_EQ(first.code, 0x0123456789ABCDEFull);
  EXPECT_EQ(first.serial, 100u);
  EXPECT_EQ(first.serialText, "100");
  EXPECT_EQ(first.serialFormat, kDecimalFormat);
  EXPECT_EQ(all[0].Result(), records::RunResult::Ok);
  EXPECT_TRUE(all[0].outcome->downloaded);
  EXPECT_EQ(all[1].attempt.serial, 101u);
  EXPECT_EQ(all[1].Result(), records::RunResult::Failed);
  EXPECT_EQ(all[1].outcome->error, 0x1a2bu);
  EXPECT_FALSE(all[1].outcome->downloaded);
  EXPECT_EQ(view.statuses.back(), u"IDS_EXECUTE_FAILED_TODAY");
  EXPECT_EQ(view.statusParameter, u"1");
}

TEST_F(RecordsFixture, TheAttemptIsCommittedBeforeTheWriterPrograms) {
  std::vector<records::Record> seen;
  devices.duringAction = [&] {
    if (devices.executed.back().name == u"ExecuteSmartProgramming") seen = Records();
  };
  ASSERT_TRUE(Press());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Result(), records::RunResult::Unknown);
  EXPECT_EQ(Records()[0].Result(), records::RunResult::Ok);
}

TEST_F(RecordsFixture, GuardOffersTheNextFreeSerialAndCancelProgramsNothing) {
  ASSERT_TRUE(Press());  // 100
  ASSERT_TRUE(Press());  // 101
  ASSERT_TRUE(Press());  // 102
  view.serial = u"100";  // the project as it was before an unsaved shift
  view.nextFreeAnswer = false;
  EXPECT_FALSE(Press());
  ASSERT_EQ(view.usedSerials.size(), 1u);
  EXPECT_EQ(view.usedSerials[0].serialText, u"100");
  EXPECT_EQ(view.usedSerials[0].computer, u"BENCH-7");
  EXPECT_EQ(view.usedSerials[0].nextText, u"103");
  EXPECT_EQ(view.serial, u"100");
  EXPECT_EQ(devices.Runs(), 3u);

  view.nextFreeAnswer = true;
  const int changes = view.projectChanges;
  ASSERT_TRUE(Press());
  EXPECT_EQ(devices.executed.back().serialEntry, 103u);
  EXPECT_EQ(view.serial, u"104");
  EXPECT_GT(view.projectChanges, changes);
  // A failed chip does not use its serial number up.
  devices.actionResults[u"ExecuteSmartProgramming"] = 0x5;
  ASSERT_TRUE(Press());
  devices.actionResults.clear();
  const size_t asked = view.usedSerials.size();
  ASSERT_TRUE(Press());
  EXPECT_EQ(view.usedSerials.size(), asked);
  EXPECT_EQ(devices.executed.back().serialEntry, 104u);
}

TEST_F(RecordsFixture, GuardCanBeSwitchedOffWhileRecordsAreStillWritten) {
  Configure(false);
  ASSERT_TRUE(Press());
  view.serial = u"100";
  ASSERT_TRUE(Press());
  EXPECT_TRUE(view.usedSerials.empty());
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(RecordsFixture, AStoreThatCannotBeOpenedStopsThePressUntilItIsFixed) {
  storeBroken = true;
  Configure(true);
  EXPECT_FALSE(Press());
  ASSERT_FALSE(view.messages.empty());
  EXPECT_NE(view.messages.back().find(u"IDS_RECORDS_UNAVAILABLE|C:\\ProgramData\\Tesvar\\Production.db: Access is denied"),
            Text::npos);
  EXPECT_TRUE(devices.executed.empty());
  EXPECT_EQ(view.successes + view.failures, 0);
  EXPECT_TRUE(view.buttonEnabled);
  storeBroken = false;
  EXPECT_TRUE(Press());
  EXPECT_EQ(Records().size(), 1u);
}

TEST(LocalDay, RangeCoversTheLocalCalendarDayInUtc) {
  using namespace std::chrono;
  // 2026-12-16 01:30 UTC is 09:30 on the 16th at UTC+8 and 17:30 on the 15th at UTC-8.
  const system_clock::time_point now = sys_days(year{2026} / 12 / 16) + hours(1) + minutes(30);
  EXPECT_EQ(core::LocalDayUtcRange(now, 8 * 60),
            std::make_pair(std::string("2026-12-15T16:00:00.000Z"), std::string("2026-12-16T16:00:00.000Z")));
  EXPECT_EQ(core::LocalDayUtcRange(now, -8 * 60),
            std::make_pair(std::string("2026-12-15T08:00:00.000Z"), std::string("2026-12-16T08:00:00.000Z")));
}

}  // namespace
}  // namespace tesvar
