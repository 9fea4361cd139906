// Another program holds the records file for longer than the station waits
// for it while a chip is programmed: the chip is programmed and locked, so it
// must end recorded good, and the operator is never told that nothing was
// programmed. The same through every front end that programs chips here.
#include "held_records.h"
#include "invariant.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using HeldRecordsTest = EnglishStationTest;

constexpr char kCode[] = "00000000CAFEF00D";

// Chips that take a moment, so that the file is held while the writer works.
void SlowBench(StationFolder& folder) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.QuickBench(L"50");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"1500");
  ASSERT_TRUE(folder.WriteProject(L"Shift.wqf", {L"ManufacturerCode=00000000CAFEF00D", L"SerialNumber=100",
                                                 L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Shift.wqf").wstring());
}

// The held chip in the middle of the batch, and as its last chip: TesvarCmd
// writes that outcome before the next chip, or before it ends.
TEST_F(HeldRecordsTest, TesvarCmdRecordsEveryChipGoodWhileTheFileIsHeld) {
  for (const size_t chips : {3, 2}) {
    SCOPED_TRACE(std::to_string(chips) + " chips");
    SetUp();  // counts of this batch alone
    StationFolder folder("held_records_cmd_" + std::to_string(chips));
    SlowBench(folder);
    RecordsHolder holder(folder, 2);
    const CommandResult run = RunTesvarCmd(folder, L"program --count " + std::to_wstring(chips), 120s);
    EXPECT_TRUE(holder.Join());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find("This chip is programmed and locked: do not program it again."), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("nothing was programmed"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("chip 2: ok, code 00000000CAFEF00D, serial 101, not yet recorded"), std::string::npos)
        << run.out;
    ExpectEveryChipRecordedGood(folder, chips, kCode);
  }
}

TEST_F(HeldRecordsTest, TheWindowRecordsEveryChipGoodWhileTheFileIsHeld) {
  StationFolder folder("held_records_window");
  SlowBench(folder);
  {
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr);
    window.Click(IDC_PROGRAM_AND_LOCK);
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"1"));
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
    RecordsHolder holder(folder, 2);
    window.Click(IDC_PROGRAM_AND_LOCK);
    const std::optional<MessageBoxPage> told = station.WaitForMessageBox(60s);
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->Text().find(L"This chip is programmed and locked: do not program it again."), std::wstring::npos)
        << told->Text();
    EXPECT_EQ(told->Text().find(L"nothing was programmed"), std::wstring::npos) << told->Text();
    SaveScreenshot(told->hwnd, "held_records_chip_not_yet_recorded");
    told->Press(IDOK);
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"2"));
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
    window.Click(IDC_PROGRAM_AND_LOCK);
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"3", 60s));
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
    EXPECT_FALSE(station.WaitForMessageBox(500ms).has_value()) << "the third chip needs no word";
    EXPECT_TRUE(holder.Join());
    SaveScreenshot(window.Hwnd(), "held_records_window_after");
    EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  }
  ExpectEveryChipRecordedGood(folder, 3, kCode);
}

TEST_F(HeldRecordsTest, AGangSiteReportsGoodNotYetRecordedAndEveryChipEndsRecorded) {
  StationFolder folder("held_records_gang");
  folder.GangBench(1, L"50");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"1500");
  ASSERT_TRUE(folder.WriteProject(L"Shift.wqf", {L"ManufacturerCode=00000000CAFEF00D", L"SerialNumber=100",
                                                 L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  RecordsHolder holder(folder, 2);
  const CommandResult run = RunTesvarCmd(folder, L"gang --project Shift.wqf --total 3", 180s);
  EXPECT_TRUE(holder.Join());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_NE(run.out.find("not yet recorded"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("nothing was programmed"), std::string::npos) << run.err;
  ExpectEveryChipRecordedGood(folder, 3, kCode);
}

}  // namespace
}  // namespace tesvar::e2e
