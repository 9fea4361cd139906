// The pictures of the user guides: every dialog and message box an operator
// meets, taken from the real station in the guide's language
// (TESVAR_GUIDE_LANGUAGE) and saved under the names the guides show. Each
// scenario fails when its box does not come, so a guide never shows a stale
// or missing picture.
#include <cstdlib>

#include "station_harness.h"

#include "gangui/win/gang_window_ids.h"
#include "res/resource.h"

namespace tesvar::e2e {
namespace {

// An unset variable gives English. The test for null has to come first, since a std::string can't
// be built from a null pointer. Each byte becomes one wide character, which is right only for
// plain ASCII language names.
std::wstring GuideLanguage() {
  const char* language = std::getenv("TESVAR_GUIDE_LANGUAGE");
  const std::string text = language != nullptr ? language : "English";
  return std::wstring(text.begin(), text.end());
}

class GuideShots : public ::testing::Test {
protected:
  // Runs before each scenario. The language is written after the clearing and before the scenario
  // starts a station. The clearing also matters between scenarios, because GangWindow leaves a
  // CurrentFile behind in the profile.
  void SetUp() override {
    Profile::Clear();
    Profile::Set(L"CurrentLanguage", GuideLanguage());
  }
};

// IDNO turns down saving the project. When the helper reports false, the process gets up to 5
// seconds more to end. That wait is not asserted, so the picture already taken still counts.
void CloseStation(StationProcess& station, const MainWindowPage& window) {
  if (!CloseAnsweringSavePrompt(station, window, IDNO)) station.WaitForExit(5s);
}

// Shows the box the scenario leads to and closes it with `button`.
void ShootBox(StationProcess& station, const char* name, int button) {
  // A failed ASSERT leaves only this helper. The scenario that called it still goes on to
  // CloseStation.
  auto box = station.WaitForMessageBox(30s);
  ASSERT_TRUE(box.has_value()) << name;
  ASSERT_TRUE(SaveScreenshot(box->hwnd, name));
  box->Press(button);
  // The box must be gone before the caller closes the main window, or the closing would meet a box
  // that is still open.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
}

// A dialog the menu command opens in a ready station, shot and closed with
// `button`.
void ShootDialog(StationFolder& folder, int command, int controlInDialog, const char* name, int button) {
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Command(command);
  // The dialog is recognised by a control it contains and not by its title, which would change
  // with the guide's language.
  HWND dialog = station.WaitForDialogWith(controlInDialog, 60s);
  ASSERT_NE(dialog, nullptr) << name;
  ASSERT_TRUE(SaveScreenshot(dialog, name));
  // Posted, not sent: the call returns at once, and the wait below sees the dialog go.
  PostMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  CloseStation(station, window);
}

// Call this before the station starts, as both callers do. SerialGuardQuestion and ExportDialog
// share these settings, while RecordsUnavailable sets a database path of its own.
void KeepRecordsInTheFolder(StationFolder& folder) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
}

TEST_F(GuideShots, FirmwareQuestion) {
  StationFolder folder("guide_firmware");
  folder.QuickBench(L"0");
  // The quick bench alone programs a chip without a question, as the first press in
  // SerialGuardQuestion shows. This setting is what makes the press below lead to the box.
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
  // The result makes the simulated programming fail and the message is the text the writer gives
  // for it. No box is expected here, so the picture is of the main window itself.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"5");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Message", L"Chip not found");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return window.ItemText(IDC_FAIL_COUNT) == L"1"; }));
  // The fail count and the writer's text are separate controls, so each is awaited. A picture
  // taken after the count alone could lack the message.
  ASSERT_TRUE(WaitFor([&] { return !window.ItemText(IDC_WRITER_TEXT).empty(); }));
  ASSERT_TRUE(SaveScreenshot(window.Hwnd(), "failed-chip"));
  CloseStation(station, window);
}

// The gang window after one press on four writers, one of them failing.
TEST_F(GuideShots, GangWindow) {
  StationFolder folder("guide_gang");
  folder.GangBench(4, L"0");
  // The suffix limits the failure to one writer. The same action on the other three still
  // succeeds.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G3", L"Result", L"5");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G3", L"Message", L"Chip not found");
  ASSERT_TRUE(folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=5000",
                                               L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  // The gang program gets its project through the profile, not through its arguments, so this must
  // be set before the process starts.
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Lot.wqf").wstring());
  StationProcess gang(folder, L"TesvarGang.exe", L"--lot 100");
  HWND window = nullptr;
  // Every socket's button is enabled once its site is ready for a chip.
  const auto allReady = [&] {
    // Sites count from 0 here, so four writers have the tiles 0 to 3. One disabled button is
    // enough to keep the wait going.
    for (int site = 0; site < 4; ++site) {
      if (!IsWindowEnabled(GetDlgItem(window, gangui::TileId(site, gangui::kTileButton)))) return false;
    }
    return true;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        // The window is found by its class, which doesn't depend on the language. allReady reads
        // the same variable by reference, so it may run only once the window is set; the order of
        // the && below sees to that.
        for (HWND w : TopLevelWindowsOf(gang.Id())) {
          if (ClassOf(w) == L"TesvarGangWindow") window = w;
        }
        return window != nullptr && allReady();
      },
      60s));
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(gangui::kIdProgramAll, BN_CLICKED), 0);
  // The buttons were enabled just before the press, so allReady alone could hold before the cycle
  // has begun. Text in the first tile's serial field shows that a chip went through, and allReady
  // then shows that every site has finished.
  ASSERT_TRUE(WaitFor(
      [&] { return !WindowTextOf(GetDlgItem(window, gangui::TileId(0, gangui::kTileSerial))).empty() && allReady(); },
      60s));
  ASSERT_TRUE(SaveScreenshot(window, "gang-window"));
  PostMessageW(window, WM_CLOSE, 0, 0);
  gang.WaitForExit(60s);
}

TEST_F(GuideShots, PackageSelection) {
  StationFolder folder("guide_package");
  folder.QuickBench(L"0");
  ShootDialog(folder, ID_SELECT_PACKAGE, IDC_PACKAGE_LIST, "package-selection", IDOK);
}

TEST_F(GuideShots, SerialGuardQuestion) {
  StationFolder folder("guide_guard");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  // The first press must end in success, so that the second one meets a serial number already
  // used. Waiting for the count of 1 keeps the two presses apart.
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
  // The database path is the folder itself. A directory can't be opened as a database file, so the
  // press below meets records that are unavailable.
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
  KeepRecordsInTheFolder(folder);
  ShootDialog(folder, ID_FILE_EXPORT_RECORDS, IDC_EXPORT_ALL, "export-records", IDCANCEL);
}

TEST_F(GuideShots, AboutBox) {
  StationFolder folder("guide_about");
  folder.QuickBench(L"0");
  // IDOK serves twice: as the control that identifies the dialog and as the button that closes it.
  ShootDialog(folder, ID_ABOUT, IDOK, "about-box", IDOK);
}

TEST_F(GuideShots, ConflictWarning) {
  StationFolder folder("guide_conflict");
  folder.QuickBench(L"0");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  // Started only once the station is ready, so a running station has to notice it. The helper has
  // already ended when the box is awaited, so the warning must not depend on the helper still
  // running.
  HelperProcess other(HelperExe(L"zolvan77.exe"));
  ASSERT_TRUE(other.WaitForExit(5s));
  ShootBox(station, "conflict-warning", IDOK);
  CloseStation(station, window);
}

TEST_F(GuideShots, CheckInstallation) {
  StationFolder folder("guide_check");
  folder.QuickBench(L"0");
  ShootDialog(folder, ID_CHECK_INSTALLATION, IDC_CHECK_REPORT, "check-installation", IDOK);
}

TEST_F(GuideShots, EngineerSignIn) {
  StationFolder folder("guide_sign_in");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  // Cleared at the start as well as at the end, because a run stopped by an ASSERT never reaches
  // the last call and could leave its password behind.
  ClearMachineScope();
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100"}));
  // The order counts from here: the password is set first, then used to release the project, and
  // only then does the station start in operator mode. The input holds the password twice, on two
  // lines.
  const CommandResult set = RunTesvarCmdWithInput(folder, L"engineer set-password", "guide-pass\nguide-pass\n");
  ASSERT_EQ(set.exitCode, 0u) << set.err;
  ReleaseProject(folder, L"Line.wqf", "guide-pass");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  // Taken before the sign-in command, while no dialog covers the window. This scenario yields two
  // pictures.
  ASSERT_TRUE(SaveScreenshot(window.Hwnd(), "operator-mode"));
  window.Command(ID_ENGINEER_SIGN_IN);
  HWND dialog = station.WaitForDialogWith(IDC_SIGN_IN_PASSWORD);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetWindowTextW(GetDlgItem(dialog, IDC_SIGN_IN_PASSWORD), L"guide-pass"));
  ASSERT_TRUE(SaveScreenshot(dialog, "engineer-sign-in"));
  // Cancel closes the dialog without submitting the password, so the station stays in operator
  // mode.
  PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  CloseStation(station, window);
  ClearMachineScope();
}

}  // namespace
}  // namespace tesvar::e2e
