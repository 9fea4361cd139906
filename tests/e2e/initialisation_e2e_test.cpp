// The initialisation thread and the writer changes the library reports.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using InitialisationTest = EnglishStationTest;

TEST_F(InitialisationTest, ControlsWaitForTheInitialisationThread) {
  StationFolder folder("slow_init");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"InitialDelay513", L"1500");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  // Begin: the operator's controls go off; end: on again, with a writer.
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_EDIT_CODE); }));
  EXPECT_FALSE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_TRUE(window.ItemEnabled(IDC_EDIT_CODE));
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(InitialisationTest, ClosingDuringTheInitialisationWaitsForItsEnd) {
  StationFolder folder("close_during_init");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"InitialDelay513", L"1500");
  Profile::Set(L"OKCount", L"4");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_EDIT_CODE); }));
  for (int i = 0; i < 20; ++i) window.Close();
  EXPECT_TRUE(IsWindow(window.Hwnd()));
  ASSERT_TRUE(station.WaitForExit());
  EXPECT_EQ(station.ExitCode(), 0u);
  EXPECT_EQ(Profile::Get(L"OKCount"), L"4");
}

TEST_F(InitialisationTest, FailingSecondInitialisationStillPreparesTheWriter) {
  StationFolder folder("second_init_fails");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"InitialResult513", L"7");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_EQ(box->Text(), L"Failed to initialize the programmer library (Brevant).");
  box->Press(IDOK);
  EXPECT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(InitialisationTest, WriterPluggedInLaterEnablesTheButton) {
  StationFolder folder("writer_plugged_later");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"arrives", L"1500,plug,Bench1");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"leaves", L"4000,unplug,Bench1");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  // No writer at start: the button comes on with the plugged writer. (The
  // style is read from outside, so the moment inside the preparation where all
  // controls go on at once can be seen; wait for the plug before looking.)
  ASSERT_TRUE(WaitFor([&] { return !ReadChipLog(folder, "plug").empty(); }));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_PROGRAM_AND_LOCK); }));
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

// Writers plugged and unplugged while runs are in progress: every run ends,
// and nothing prepares or reconverts the chip data in the middle of a run.
TEST_F(InitialisationTest, WriterChangesDuringRunsWaitForTheRunsToEnd) {
  StationFolder folder("writer_changes");
  const auto world = L"ZSystem\\SimWorld.ini";
  folder.SetIniValue(world, L"Action.DownloadFile", L"DelayMs", L"150");
  folder.SetIniValue(world, L"Action.DownloadSmartProgrammingSettings", L"DelayMs", L"100");
  folder.SetIniValue(world, L"Action.ExecuteSmartProgramming", L"DelayMs", L"200");
  for (int i = 0; i < 80; ++i) {
    const std::wstring value =
        std::to_wstring(1000 + i * 90) + (i % 2 == 0 ? L",unplug,Bench2" : L",plug,Bench2");
    folder.SetIniValue(world, L"Events", (L"e" + std::to_wstring(i)).c_str(), value.c_str());
  }
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  constexpr int kRuns = 12;
  for (int run = 1; run <= kRuns; ++run) {
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK)) << "run " << run;
    window.Click(IDC_PROGRAM_AND_LOCK);
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, std::to_wstring(run))) << "run " << run;
  }
  EXPECT_EQ(window.ItemText(IDC_FAIL_COUNT), L"0");

  // Each run: its actions saw the same writer and the same conversion count.
  const auto actions = ReadChipLog(folder, "action");
  // A run downloads again after every preparation that came between runs.
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), static_cast<size_t>(kRuns));
  size_t i = 0;
  while (i < actions.size()) {
    const size_t runSize = actions[i].at("action") == "DownloadFile" ? 3 : 2;
    ASSERT_LE(i + runSize, actions.size());
    for (size_t k = i + 1; k < i + runSize; ++k) {
      EXPECT_EQ(actions[k].at("conversions"), actions[i].at("conversions")) << "action line " << k;
      EXPECT_EQ(actions[k].at("writer"), actions[i].at("writer")) << "action line " << k;
    }
    i += runSize;
  }
  EXPECT_GT(ReadChipLog(folder, "unplug").size(), 5u);
  // Each success rewrites the serial field, which counts as a change.
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

}  // namespace
}  // namespace tesvar::e2e
