// Menu commands that are not part of a project: buzzer and user guide.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using MenuCommandsTest = EnglishStationTest;

// Two runs share one folder and one profile: the first changes the choice through the menu, the
// second starts from a value the test has planted. The first run sits in its own block so that its
// process object is gone before the second one is created.
TEST_F(MenuCommandsTest, BuzzerChoiceIsKeptAcrossStarts) {
  StationFolder folder("buzzer");
  {
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr);
    // Gives one digit for each item whose path starts with 2/1/, in menu order, so a single
    // comparison shows both that the right item is marked and that the others are not. With four
    // items and the first one marked it returns 1000. The start position 0 makes rfind a plain
    // test of the beginning.
    const auto checkedBuzzers = [&] {
      std::wstring marks;
      for (const MenuItem& item : ReadMainMenu(station)) {
        if (item.path.rfind(L"2/1/", 0) == 0) marks += item.checked ? L'1' : L'0';
      }
      return marks;
    };
    EXPECT_EQ(checkedBuzzers(), L"1000");  // the default, Great volume
    window.Command(ID_BUZZER_MUTE);
    // The command is handled in another process, so the menu is read again until the mark has
    // moved from the first item to the third.
    EXPECT_TRUE(WaitFor([&] { return checkedBuzzers() == L"0010"; })) << checkedBuzzers();
    window.Close();
    ASSERT_TRUE(station.WaitForExit());
  }
  // Read after the process has ended, so that a value written as late as the shutdown counts too.
  EXPECT_EQ(Profile::Get(L"Buzzer"), L"Mute");

  // The next start finds the choice again in the list (its letter case).
  Profile::Set(L"Buzzer", L"MUTE");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  // The profile held MUTE before this start. Finding Mute shows that the entry was matched without
  // regard to case and written back in the station's own spelling.
  EXPECT_EQ(Profile::Get(L"Buzzer"), L"Mute");
}

TEST_F(MenuCommandsTest, MissingUserGuideIsReportedWithItsPath) {
  // Missing from this folder: whether the prefix can open a PDF at all
  // (Wine's own association, or none) must not decide the scenario.
  StationFolder folder("user_guide");
  folder.Remove(L"Manual\\UserGuide(Traditional Chinese).pdf");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  // The language comes first, because the guide that the next command looks for has to be the one
  // removed above.
  window.Command(ID_LANGUAGE_TRADITIONAL);
  window.Command(ID_USER_GUIDE);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  // Only the part below the station folder is compared, so the test does not depend on where that
  // folder lies.
  EXPECT_NE(box->Text().find(L"Manual\\UserGuide(Traditional Chinese).pdf"), std::wstring::npos) << box->Text();
  SaveScreenshot(box->hwnd, "user_guide_missing");
  box->Press(IDOK);
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

// The station has no help of its own; F1 and the standard help command reach
// the platform's help with the program's help file.
TEST_F(MenuCommandsTest, F1AndTheHelpCommandOpenThePlatformsHelp) {
  StationFolder folder("platform_help");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  const auto helpWindow = [] { return FindWindowW(L"MS_WINHELP", nullptr); };
  // The search goes by window class over the whole desktop. A help window left open earlier would
  // satisfy the wait below at once, so there must be none at the start.
  ASSERT_EQ(helpWindow(), nullptr);
  for (const bool byKey : {true, false}) {
    if (byKey) {  // what the system sends the window for F1
      // The request names the serial number edit as the control with the focus would be named.
      // HELPINFO_WINDOW says that the id and the handle belong to a control, and the context id 0
      // gives no topic.
      HELPINFO info{sizeof info, HELPINFO_WINDOW, IDC_EDIT_SN, GetDlgItem(window.Hwnd(), IDC_EDIT_SN), 0, {0, 0}};
      DWORD_PTR answer = 0;
      // Sent and not posted, because info is a local variable that has to exist while the window
      // reads it. The time limit keeps a station that does not answer from holding the test
      // forever.
      SendMessageTimeoutW(window.Hwnd(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info), SMTO_ABORTIFHUNG, 10000, &answer);
    } else {
      window.Command(ID_HELP);
    }
    EXPECT_TRUE(WaitFor([&] { return helpWindow() != nullptr; })) << (byKey ? "F1" : "help command");
    SaveScreenshot(helpWindow(), byKey ? "platform_help_f1" : "platform_help_command");
    // The help program asks about the missing help file; end it, box and all.
    DWORD helpProcessId = 0;
    GetWindowThreadProcessId(helpWindow(), &helpProcessId);
    // SYNCHRONIZE is asked for besides the right to terminate, since the wait on the handle would
    // fail without it.
    if (HANDLE help = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, helpProcessId)) {
      TerminateProcess(help, 0);
      // TerminateProcess only starts the end of the process, so the wait makes sure that it is
      // over.
      WaitForSingleObject(help, 10000);
      CloseHandle(help);
    }
    // The second pass needs a desktop without a help window, or it would take this one for its
    // own.
    EXPECT_TRUE(WaitFor([&] { return helpWindow() == nullptr; }));
  }
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(MenuCommandsTest, ChosenPackageMarksTheProjectAndReachesTheWriter) {
  StationFolder folder("package_choice");
  // The project starts with QFN32, so a QFN48 in the firmware log can only come from the choice
  // made in the dialog.
  ASSERT_TRUE(folder.WriteProject(L"Board.wqf", {L"ManufacturerCode=1", L"SerialNumber=1", L"VeskPackage=QFN32"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Board.wqf").wstring());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);

  window.Command(ID_SELECT_PACKAGE);
  HWND dialog = station.WaitForDialogWith(IDC_PACKAGE_LIST);
  ASSERT_NE(dialog, nullptr);
  HWND combo = GetDlgItem(dialog, IDC_PACKAGE_LIST);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  // Starting after index -1 searches the list from its top. The index is looked up by the exact
  // name, so the order of the packages does not matter.
  const LRESULT qfn48 = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(L"QFN48"));
  ASSERT_NE(qfn48, CB_ERR);
  PostMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(qfn48), 0);
  // CB_SETCURSEL does not raise CBN_SELCHANGE, so the notification is posted by hand. Selection,
  // notification and the click on OK are posted in this order and the dialog handles them in the
  // same order.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PACKAGE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  SaveScreenshot(dialog, "package_dialog");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  // The star marks the project as changed. Waiting for it also makes sure that the choice has
  // arrived before the chip is programmed.
  ASSERT_TRUE(WaitFor([&] { return window.Title() == L"QN47M2208 Production Station-Board.wqf*"; }));

  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming OK"));
  const auto firmware = ReadChipLog(folder, "firmware");
  ASSERT_FALSE(firmware.empty());
  EXPECT_EQ(firmware.back().at("package"), "QFN48");
  // The project is still unsaved, so the close is answered with No at the save prompt.
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

TEST_F(MenuCommandsTest, AboutBoxFromTheMenuAndTheSystemMenu) {
  StationFolder folder("about");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (const bool fromSystemMenu : {false, true}) {
    if (fromSystemMenu) {
      PostMessageW(window.Hwnd(), WM_SYSCOMMAND, 16, 0);
    } else {
      window.Command(ID_ABOUT);
    }
    HWND about = station.WaitForDialogWith(IDOK);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(WindowTextOf(about), L"About QN47M2208-2zo Verizazevu");
    if (!fromSystemMenu) SaveScreenshot(about, "about_box");
    PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    // The old box must be gone before the next pass, which would otherwise find it again and take
    // it for the one from the system menu.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
  }
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(MenuCommandsTest, OpenLoadsAProjectAndFallsBackWhenItIsIncomplete) {
  StationFolder folder("open_project");
  ASSERT_TRUE(folder.WriteProject(L"Good.wqf", {L"ManufacturerCode=123", L"SerialNumber=456", L"SnFormat=1"}));
  ASSERT_TRUE(folder.WriteProject(L"NoSerial.wqf", {L"ManufacturerCode=123"}));
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);

  window.Command(ID_FILE_OPEN);
  ChooseFileInDialog(station, (folder.Dir() / L"Good.wqf").wstring());
  // There is no star after the name: a project that has just been loaded counts as unchanged.
  ASSERT_TRUE(WaitFor([&] { return window.Title() == L"QN47M2208 Production Station-Good.wqf"; }));
  EXPECT_EQ(window.ItemText(IDC_EDIT_CODE), L"123");
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"456");

  window.Command(ID_FILE_OPEN);
  ChooseFileInDialog(station, (folder.Dir() / L"NoSerial.wqf").wstring());
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_NE(box->Text().find(L"project"), std::wstring::npos) << box->Text();
  box->Press(IDOK);
  // A title without a file name belongs to the default project, so the station has also let go of
  // Good.wqf, which was open until now.
  ASSERT_TRUE(WaitFor([&] { return window.Title() == L"QN47M2208 Production Station"; }));
  EXPECT_NE(window.ItemText(IDC_EDIT_CODE), L"123");  // the default project's fresh random code
  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  // Neither the project that loaded nor the one that failed is remembered, so the next start
  // begins without a project file.
  EXPECT_EQ(Profile::Get(L"CurrentFile"), L"");
}

TEST_F(MenuCommandsTest, SaveAsWritesANewProjectThatOpensAgain) {
  StationFolder folder("save_as");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Type(IDC_EDIT_SN, L"ABC");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"ABC"));

  window.Command(ID_FILE_SAVE_AS);
  const std::wstring path = (folder.Dir() / L"Line7.wqf").wstring();
  ChooseFileInDialog(station, (folder.Dir() / L"Line7").wstring());  // the filter's extension is added
  auto done = station.WaitForMessageBox();
  ASSERT_TRUE(done.has_value());
  done->Press(IDOK);
  // The name has taken its place in the title and no star follows, so the typed serial number
  // counts as saved.
  ASSERT_TRUE(WaitFor([&] { return window.Title() == L"QN47M2208 Production Station-Line7.wqf"; }));
  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  EXPECT_EQ(Profile::Get(L"CurrentFile"), path);

  // The second process is given no file. It finds Line7.wqf through the path that the first one
  // left in the profile.
  StationProcess again(folder);
  MainWindowPage reopened = WaitUntilReady(again);
  ASSERT_NE(reopened.Hwnd(), nullptr);
  EXPECT_EQ(reopened.ItemText(IDC_EDIT_SN), L"ABC");
  reopened.Close();
  EXPECT_TRUE(again.WaitForExit());
}

// Help > Check installation shows TesvarCmd doctor's report while the
// station keeps its writer; a fault is named there, not only at a press.
TEST_F(MenuCommandsTest, CheckInstallationShowsTheDoctorsReport) {
  StationFolder folder("check_installation");
  folder.QuickBench(L"0");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"3/2"), L"&Check installation...");
  window.Command(ID_CHECK_INSTALLATION);
  HWND dialog = station.WaitForDialogWith(IDC_CHECK_REPORT, 60s);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(WindowTextOf(dialog), L"Installation check");
  const std::wstring report = WindowTextOf(GetDlgItem(dialog, IDC_CHECK_REPORT));
  EXPECT_NE(report.find(L"Writers attached: QN-Writer"), std::wstring::npos) << report;
  // The spaces after ok are part of the search, so that the letters inside another word do not
  // count as a passed line.
  EXPECT_NE(report.find(L"ok      "), std::wstring::npos) << report;
  SaveScreenshot(dialog, "check_installation");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  // The station's own writer is untouched: it still programs.
  window.Click(IDC_PROGRAM_AND_LOCK);
  // One entry means that the check programmed no chip of its own and that the press programmed
  // one.
  EXPECT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

}  // namespace
}  // namespace tesvar::e2e
