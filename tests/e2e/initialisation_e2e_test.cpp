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

// Each close request is handled while the bench still initialises: the
// window stays until the initialisation has ended, then closes by itself.
TEST_F(InitialisationTest, ClosingDuringTheInitialisationWaitsForItsEnd) {
  StationFolder folder("close_during_init");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"InitialDelay513", L"1500");
  Profile::Set(L"OKCount", L"4");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_EDIT_CODE); }));
  // Sent, not posted: each request has been handled when the call returns.
  // A window that has gone answers no more of them.
  for (int i = 0; i < 20 && IsWindow(window.Hwnd()); ++i) {
    DWORD_PTR answer = 0;
    const LRESULT handled = SendMessageTimeoutW(window.Hwnd(), WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    ASSERT_TRUE(handled != 0 || !IsWindow(window.Hwnd())) << "close request " << i << " not handled within 5 s";
  }
  // A dialog that ends is hidden at once; read before the controls, whose
  // being still off shows that the initialisation had not ended by then.
  const bool shown = IsWindowVisible(window.Hwnd()) != FALSE;
  ASSERT_FALSE(window.ItemEnabled(IDC_EDIT_CODE))
      << "the initialisation ended before the close requests were handled: nothing was deferred";
  EXPECT_TRUE(shown) << "the window closed while the bench was initialising";
  ASSERT_TRUE(station.WaitForExit()) << station.Describe();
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
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"arrives", L"on:arrives,plug,Bench1");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"leaves", L"on:leaves,unplug,Bench1");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  // No writer at start: the button comes on with the plugged writer. A
  // trigger stays set, so the writer arrives after the station's last
  // initialisation whichever one is under way now. (The style is read from
  // outside, so the moment inside the preparation where all controls go on
  // at once can be seen; wait for the plug before looking.)
  TriggerSimEvent(folder, L"arrives");
  ASSERT_TRUE(WaitForChipLog(folder, "plug", 1));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  TriggerSimEvent(folder, L"leaves");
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
  // Bench2 goes during the odd runs and comes back during the even ones.
  constexpr int kRuns = 12;
  const auto trigger = [](int run) { return L"run" + std::to_wstring(run); };
  for (int run = 1; run <= kRuns; ++run) {
    const std::wstring value = L"on:" + trigger(run) + (run % 2 == 1 ? L",unplug,Bench2" : L",plug,Bench2");
    folder.SetIniValue(world, L"Events", trigger(run).c_str(), value.c_str());
  }
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  for (int run = 1; run <= kRuns; ++run) {
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK)) << "run " << run;
    window.Click(IDC_PROGRAM_AND_LOCK);
    ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming...")) << "run " << run;
    TriggerSimEvent(folder, trigger(run).c_str());
    ASSERT_TRUE(WaitForChipLog(folder, run % 2 == 1 ? "unplug" : "plug", static_cast<size_t>((run + 1) / 2)))
        << "run " << run;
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
  EXPECT_EQ(ReadChipLog(folder, "unplug").size(), static_cast<size_t>(kRuns / 2));
  // Each success rewrites the serial field, which counts as a change.
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

}  // namespace
}  // namespace tesvar::e2e
