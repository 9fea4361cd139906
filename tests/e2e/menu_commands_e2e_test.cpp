// Menu commands that are not part of a project: buzzer and user guide.
#include <gtest/gtest.h>

#include "station_harness.h"

namespace tesvar::e2e {
namespace {

class MenuCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Profile::Clear();
    Profile::Set(L"CurrentLanguage", L"English");
  }
};

TEST_F(MenuCommandsTest, BuzzerChoiceIsKeptAcrossStarts) {
  StationFolder folder("buzzer");
  {
    StationProcess station(folder);
    MainWindowPage window(station.WaitForMainWindow());
    ASSERT_NE(window.Hwnd(), nullptr);
    ASSERT_TRUE(window.WaitForEnabled(1000));
    window.Command(32799);
    window.Close();
    ASSERT_TRUE(station.WaitForExit());
  }
  EXPECT_EQ(Profile::Get(L"Buzzer"), L"Mute");

  // The next start finds the choice again in the list (its letter case).
  Profile::Set(L"Buzzer", L"MUTE");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(window.WaitForEnabled(1000));
  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  EXPECT_EQ(Profile::Get(L"Buzzer"), L"Mute");
}

TEST_F(MenuCommandsTest, MissingUserGuideIsReportedWithItsPath) {
  StationFolder folder("user_guide");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(window.WaitForEnabled(1000));
  window.Command(32792);
  window.Command(32788);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value());
  EXPECT_NE(box->Text().find(L"Manual\\UserGuide(Traditional Chinese).pdf"), std::wstring::npos) << box->Text();
  SaveScreenshot(box->hwnd, "user_guide_missing");
  box->Press(IDOK);
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

}  // namespace
}  // namespace tesvar::e2e
