// The pictures of the user guides: every dialog and message box an operator
// meets, taken from the real station in the guide's language
// (TESVAR_GUIDE_LANGUAGE) and saved under the names the guides show. Each
// scenario fails when its box does not come, so a guide never shows a stale
// or missing picture.
#include <cstdlib>

#include <shlobj.h>

#include "station_harness.h"

#include "res/resource.h"

namespace tesvar::e2e {
namespace {

std::wstring GuideLanguage() {
  const char* language = std::getenv("TESVAR_GUIDE_LANGUAGE");
  const std::string text = language != nullptr ? language : "English";
  return std::wstring(text.begin(), text.end());
}

class GuideShots : public ::testing::Test {
protected:
  void SetUp() override {
    Profile::Clear();
    Profile::Set(L"CurrentLanguage", GuideLanguage());
  }
};

void CloseStation(StationProcess& station, const MainWindowPage& window) {
  if (!CloseAnsweringSavePrompt(station, window, IDNO)) station.WaitForExit(5s);
}

// Shows the box the scenario leads to and closes it with `button`.
void ShootBox(StationProcess& station, const char* name, int button) {
  auto box = station.WaitForMessageBox(30s);
  ASSERT_TRUE(box.has_value()) << name;
  ASSERT_TRUE(SaveScreenshot(box->hwnd, name));
  box->Press(button);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
}

TEST_F(GuideShots, FirmwareQuestion) {
  StationFolder folder("guide_firmware");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareResult", L"73748");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ShootBox(station, "firmware-question", IDCANCEL);
  CloseStation(station, window);
}

TEST_F(GuideShots, FailedChipWithTheWritersMessage) {
  StationFolder folder("guide_failed");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"5");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Message", L"Chip not found");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return window.ItemText(IDC_FAIL_COUNT) == L"1"; }));
  ASSERT_TRUE(WaitFor([&] { return !window.ItemText(IDC_WRITER_TEXT).empty(); }));
  ASSERT_TRUE(SaveScreenshot(window.Hwnd(), "failed-chip"));
  CloseStation(station, window);
}

TEST_F(GuideShots, PackageSelection) {
  StationFolder folder("guide_package");
  folder.QuickBench(L"0");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Command(ID_SELECT_PACKAGE);
  HWND dialog = station.WaitForDialogWith(IDC_PACKAGE_LIST);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SaveScreenshot(dialog, "package-selection"));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  CloseStation(station, window);
}

TEST_F(GuideShots, SerialGuardQuestion) {
  StationFolder folder("guide_guard");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return window.ItemText(IDC_SUCCESS_COUNT) == L"1"; }));
  // Without auto-increment the field still holds the serial just programmed.
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  window.Click(IDC_PROGRAM_AND_LOCK);
  ShootBox(station, "serial-guard", IDCANCEL);
  CloseStation(station, window);
}

TEST_F(GuideShots, RecordsUnavailable) {
  StationFolder folder("guide_records");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", folder.Dir().wstring().c_str());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ShootBox(station, "records-unavailable", IDOK);
  CloseStation(station, window);
}

TEST_F(GuideShots, ExportDialog) {
  StationFolder folder("guide_export");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Command(ID_FILE_EXPORT_RECORDS);
  HWND dialog = station.WaitForDialogWith(IDC_EXPORT_ALL);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SaveScreenshot(dialog, "export-records"));
  PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  CloseStation(station, window);
}

TEST_F(GuideShots, AboutBox) {
  StationFolder folder("guide_about");
  folder.QuickBench(L"0");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Command(ID_ABOUT);
  HWND about = station.WaitForDialogWith(IDOK);
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(SaveScreenshot(about, "about-box"));
  PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
  CloseStation(station, window);
}

TEST_F(GuideShots, ConflictWarning) {
  StationFolder folder("guide_conflict");
  folder.QuickBench(L"0");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  HelperProcess other(HelperExe(L"zolvan77.exe"));
  ASSERT_TRUE(other.WaitForExit(5s));
  ShootBox(station, "conflict-warning", IDOK);
  CloseStation(station, window);
}

TEST_F(GuideShots, CheckInstallation) {
  StationFolder folder("guide_check");
  folder.QuickBench(L"0");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Command(ID_CHECK_INSTALLATION);
  HWND dialog = station.WaitForDialogWith(IDC_CHECK_REPORT, 60s);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SaveScreenshot(dialog, "check-installation"));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  CloseStation(station, window);
}

TEST_F(GuideShots, EngineerSignIn) {
  StationFolder folder("guide_sign_in");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  const CommandResult set = RunTesvarCmdWithInput(folder, L"engineer set-password", "guide-pass\nguide-pass\n");
  ASSERT_EQ(set.exitCode, 0u) << set.err;
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(SaveScreenshot(window.Hwnd(), "operator-mode"));
  window.Command(ID_ENGINEER_SIGN_IN);
  HWND dialog = station.WaitForDialogWith(IDC_SIGN_IN_PASSWORD);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetWindowTextW(GetDlgItem(dialog, IDC_SIGN_IN_PASSWORD), L"guide-pass"));
  ASSERT_TRUE(SaveScreenshot(dialog, "engineer-sign-in"));
  PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  CloseStation(station, window);
  PWSTR programData = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData))) {
    fs::remove(fs::path(programData) / L"Tesvar" / L"Engineer.pbkdf2");
  }
  CoTaskMemFree(programData);
}

}  // namespace
}  // namespace tesvar::e2e
