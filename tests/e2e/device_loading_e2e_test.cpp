// Loading, binding and initialising the device libraries at start.
#include <gtest/gtest.h>

#include "station_harness.h"

namespace tesvar::e2e {
namespace {

// Each test spoils one thing in a station folder, a library or a setting, and hands the folder to
// ExpectRefusedWith, which starts the station and follows the refusal to its end. The profile is
// shared between tests, so SetUp empties it before each one.
class DeviceLoadingTest : public ::testing::Test {
protected:
  void SetUp() override { Profile::Clear(); }

  // The station shows exactly one message, `text`, and ends without a window.
  void ExpectRefusedWith(StationFolder& folder, const std::wstring& text, const char* shot) {
    // A failed ASSERT leaves only this helper, not the calling test; the tests call it last, so
    // nothing runs on after a failure.
    StationProcess station(folder);
    ASSERT_TRUE(station.Started());
    auto box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << station.Describe();
    EXPECT_EQ(box->Text(), text);
    SaveScreenshot(box->hwnd, shot);
    box->Press(IDOK);
    ASSERT_TRUE(station.WaitForExit());
    EXPECT_FALSE(station.WaitForMessageBox(0ms).has_value());
    // SetUp cleared the profile, so this 0 must come from the run itself.
    EXPECT_EQ(Profile::Get(L"OKCount"), L"0");  // the profile is written all the same
  }
};

TEST_F(DeviceLoadingTest, MissingWriterLibraryEndsTheStation) {
  StationFolder folder("no_brevant");
  folder.Remove(L"ZSystem\\Brevant.dll");
  ExpectRefusedWith(folder, L"Load Brevant dll error", "load_brevant_error");
}

TEST_F(DeviceLoadingTest, WriterLibraryLackingOneExportIsRefused) {
  StationFolder folder("incomplete_brevant");
  // The file is present under the expected name here, yet the message is the same as for a missing
  // library.
  folder.CopyIn(HelperExe(L"incomplete_brevant.dll"), L"ZSystem\\Brevant.dll");
  ExpectRefusedWith(folder, L"Load Brevant dll error", "incomplete_brevant");
}

TEST_F(DeviceLoadingTest, MissingChipDataLibraryEndsTheStation) {
  StationFolder folder("no_ordalis");
  folder.Remove(L"ZSystem\\Ordalis.dll");
  ExpectRefusedWith(folder, L"Load Ordalis dll error", "load_ordalis_error");
}

TEST_F(DeviceLoadingTest, RejectedAccessStringEndsTheStation) {
  StationFolder folder("wrong_access");
  folder.SetIniValue(L"Setting.ini", L"Config", L"AccessString", L"0000000000000000");
  ExpectRefusedWith(folder, L"Initial Ordalis error", "initial_ordalis_error");
}

TEST_F(DeviceLoadingTest, MissingMcuIsReported) {
  StationFolder folder("no_mcu");
  folder.SetIniValue(L"Setting.ini", L"Config", L"MCU", nullptr);
  // The cleared profile holds no language, so the one the expected text is written in is set
  // first.
  Profile::Set(L"CurrentLanguage", L"English");
  ExpectRefusedWith(folder, L"No chip is configured.\nSet MCU in the Config section of Setting.ini.", "no_mcu");
}

}  // namespace
}  // namespace tesvar::e2e
