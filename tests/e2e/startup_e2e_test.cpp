// Start-up, profile and localised texts of the real station.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

class StartupTest : public ::testing::Test {
protected:
  // Emptying the profile before each test body means that the counts and the language a test reads
  // come from its own Set calls or its own station run.
  void SetUp() override { Profile::Clear(); }
};

TEST_F(StartupTest, NormalStartShowsTheTitleAndClosingWritesTheProfile) {
  StationFolder folder("normal_start");
  // The count is read up to the first character that is no digit, so "12abc" shows as 12; with -1
  // failures the total is 12 + (-1) = 11.
  Profile::Set(L"OKCount", L"12abc");
  Profile::Set(L"FailCount", L"-1");
  StationProcess station(folder);
  ASSERT_TRUE(station.Started());
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(window.Title(), L"QN47M2208 Production Station");
  EXPECT_EQ(window.ItemText(IDC_SUCCESS_COUNT), L"12");
  EXPECT_EQ(window.ItemText(IDC_FAIL_COUNT), L"-1");
  EXPECT_EQ(window.ItemText(IDC_TOTAL_COUNT), L"11");
  SaveScreenshot(window.Hwnd(), "main_english");

  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  // Closing writes the parsed number back, so the trailing letters are gone from the registry.
  EXPECT_EQ(Profile::Get(L"OKCount"), L"12");
  EXPECT_EQ(Profile::Get(L"FailCount"), L"-1");
  EXPECT_EQ(Profile::Get(L"CurrentLanguage"), L"English");
  EXPECT_EQ(Profile::Get(L"Buzzer"), std::optional<std::wstring>(L"Great volume"));
  EXPECT_EQ(Profile::Get(L"CurrentFile"), L"");
}

TEST_F(StartupTest, StartIsRefusedWhileTheOtherSoftwareRuns) {
  StationFolder folder("conflict_start");
  Profile::Set(L"OKCount", L"007");
  HelperProcess other(HelperExe(L"zolvan77.exe"));
  // The station may start only once the helper's window exists; otherwise the two starts would
  // race and the refusal could fail to appear.
  ASSERT_TRUE(WaitFor([] { return FindWindowW(L"ZOLVAN77", nullptr) != nullptr; }));

  StationProcess station(folder);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_EQ(box->Text(), L"IDS_ZOLVAN77_CONFLICT_WARNING1");  // no language chosen yet: the key itself
  EXPECT_FALSE(station.HasMainWindow());
  SaveScreenshot(box->hwnd, "conflict_refused");
  box->Press(IDOK);
  ASSERT_TRUE(station.WaitForExit());
  EXPECT_TRUE(other.Running());
  // Even a refused start reads the count as a number and writes it back: "007" returns as "7".
  EXPECT_EQ(Profile::Get(L"OKCount"), L"7");
}

TEST_F(StartupTest, SwitchingTheLanguageRelabelsMenuControlsAndTitle) {
  StationFolder folder("language_switch");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"0"), L"&File");

  window.Command(ID_LANGUAGE_TRADITIONAL);
  // Command only posts the message, so the title changes some time later and has to be polled.
  ASSERT_TRUE(WaitFor([&] { return window.Title() == L"QN47M2208 生產燒錄站"; }));
  EXPECT_EQ(window.Title(), L"QN47M2208 生產燒錄站");
  EXPECT_EQ(window.ItemText(IDC_RESET), L"重設");
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"0"), L"檔案(&F)");
  // Gives one digit per item of the second top-level menu, in menu order, with 1 for a checked
  // item. "001" means that the third language is marked and "010" the second.
  const auto languageMarks = [&] {
    std::wstring marks;
    for (const MenuItem& item : ReadMainMenu(station)) {
      if (item.path.rfind(L"1/", 0) == 0) marks += item.checked ? L'1' : L'0';
    }
    return marks;
  };
  EXPECT_EQ(languageMarks(), L"001");
  SaveScreenshot(window.Hwnd(), "main_traditional_chinese");

  window.Command(ID_LANGUAGE_SIMPLIFIED);
  ASSERT_TRUE(window.WaitForItemText(IDC_RESET, L"重置"));
  EXPECT_EQ(window.ItemText(IDC_RESET), L"重置");
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"0"), L"文件(&F)");
  EXPECT_EQ(languageMarks(), L"010");
  SaveScreenshot(window.Hwnd(), "main_simplified_chinese");

  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  EXPECT_EQ(Profile::Get(L"CurrentLanguage"), L"Simplified Chinese");
}

TEST_F(StartupTest, WithoutLanguageTextsEveryLabelIsItsKey) {
  StationFolder folder("no_language_texts");
  // This replaces the whole file, including the Production values that the StationFolder
  // constructor wrote.
  folder.WriteSettingIni(L"[Config]\r\nMCU=QN47M2208\r\nAccessString=tesvar0station16\r\nProjectKey=k7q2m9x4w1z8c5v3\r\n");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(window.Title(), L"IDS_TITLE");
  EXPECT_EQ(window.ItemText(IDC_RESET), L"IDS_RESET");
  // Language names are no keys: they read the same without any texts, while the save item two
  // lines down falls back to its key.
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"1/1"), L"Simplified Chinese");
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"0/1"), L"IDS_SAVE_FILE");
  // No package is configured either, so the preparation says so, as its key.
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_EQ(box->Text(), L"IDS_NO_CORRESPOND_PACKAGE_FORMAT");
  // The box is answered before the window is closed, so that WaitForExit does not wait on an open
  // box.
  box->Press(IDOK);
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

}  // namespace
}  // namespace tesvar::e2e
