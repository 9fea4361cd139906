// The main window as the operator uses it: entry fields, formats, counters,
// the other software started meanwhile.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "invariant.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using MainWindowTest = EnglishStationTest;

// One window serves the whole test, so the order of steps matters: the serial typed in hex here is
// the value later shown in decimal, and the decimal limit is then tried on it.
TEST_F(MainWindowTest, FieldsFilterTypingAndNormaliseWhenLeft) {
  StationFolder folder("fields");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);

  // Posted input is handled after any sent query, so wait on the visible result.
  window.Type(IDC_EDIT_CODE, L"12g3-ab\r");
  // The g, the hyphen and the Enter are dropped while the remaining digits keep their order and
  // case, so 12g3-ab leaves 123ab.
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_CODE, L"123ab"));
  window.Type(IDC_EDIT_SN, L"FFFFFFFF");  // an eighth digit does not fit
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"FFFFFFF"));
  EXPECT_TRUE(IsWindow(window.Hwnd()));  // Enter in a field never closes the window

  // The balloon stands above the code field and below the serial field.
  auto balloonRect = [&]() -> std::optional<RECT> {
    // #32770 is the system's dialog class, so message boxes and other dialogs are skipped and the
    // first other visible result counts as the balloon. With none found the result is empty, which
    // lets the waits below go on polling.
    for (HWND w : TopLevelWindowsOf(station.Id())) {
      RECT r;
      if (ClassOf(w) != L"#32770" && GetWindowRect(w, &r)) return r;
    }
    return std::nullopt;
  };
  RECT code, serial;
  GetWindowRect(GetDlgItem(window.Hwnd(), IDC_EDIT_CODE), &code);
  GetWindowRect(GetDlgItem(window.Hwnd(), IDC_EDIT_SN), &serial);
  window.FocusItem(IDC_EDIT_CODE);
  // Both rectangles are in screen coordinates, where y grows downwards: a bottom edge at or above
  // the field's top means the balloon lies wholly above it. r is tested first because the balloon
  // may not exist yet.
  EXPECT_TRUE(WaitFor([&] { auto r = balloonRect(); return r && r->bottom <= code.top; }));
  SaveScreenshot(window.Hwnd(), "balloon_code");
  window.FocusItem(IDC_EDIT_SN);
  EXPECT_TRUE(WaitFor([&] {
    auto r = balloonRect();
    return r && r->top >= serial.bottom;
  }));
  // The code field's balloon went before the serial field's came.
  size_t balloons = 0;
  // Counted once, without waiting: a code balloon still present beside the serial one would give
  // 2.
  for (HWND w : TopLevelWindowsOf(station.Id())) balloons += ClassOf(w) != L"#32770" ? 1 : 0;
  EXPECT_EQ(balloons, 1u);
  SaveScreenshot(window.Hwnd(), "balloon_serial");

  // Decimal serial number: out of range until the field is left.
  window.SelectComboItem(IDC_SN_FORMAT, 1);
  // FFFFFFF is seven hex digits, 28 bits, which is 268435455 in decimal and the highest serial
  // number.
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"268435455"));
  window.FocusItem(IDC_EDIT_SN);
  window.Type(IDC_EDIT_SN, L"999999999");
  // Waiting for the text here makes sure the typing has arrived before the click takes the focus
  // away; otherwise the range check on leaving could run on a half-typed number.
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"999999999"));
  window.ClickEmptyArea();
  // The value is held at the limit, not cut to its low 28 bits, which would turn 999999999 into
  // 194693631.
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"268435455"));

  // Format changes convert the value both ways.
  window.Type(IDC_EDIT_CODE, L"00FF");
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_CODE, L"00FF"));
  window.SelectComboItem(IDC_CODE_FORMAT, 1);
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_CODE, L"255"));
  window.SelectComboItem(IDC_CODE_FORMAT, 0);
  // The text is rebuilt from the number, so 00FF becomes 255 and comes back as FF without its
  // leading zeros.
  EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_CODE, L"FF"));

  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

// However the window is closed, the counts of the chips this run programmed
// reach the profile on top of those it started with: good ones as the writer
// logged them, failed ones as the writer refused them.
TEST_F(MainWindowTest, EveryWayOfClosingKeepsTheCounts) {
  const struct {
    const char* name;
    UINT msg;
    WPARAM wParam;
  } ways[] = {{"close_button", WM_CLOSE, 0}, {"system_menu", WM_SYSCOMMAND, SC_CLOSE}, {"escape", WM_COMMAND, IDCANCEL}};
  constexpr int kPresses = 3;
  constexpr size_t kGoodBefore = 41;
  constexpr size_t kFailedBefore = 2;
  for (const auto& way : ways) {
    Profile::Clear();
    Profile::Set(L"CurrentLanguage", L"English");
    Profile::Set(L"OKCount", std::to_wstring(kGoodBefore));
    Profile::Set(L"FailCount", std::to_wstring(kFailedBefore));
    StationFolder folder(std::string("close_") + way.name);
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"5");
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"ResultOn", L"2");
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr) << way.name;
    for (int press = 1; press <= kPresses; ++press) {
      window.Click(IDC_PROGRAM_AND_LOCK);
      ASSERT_TRUE(window.WaitForItemText(IDC_TOTAL_COUNT, std::to_wstring(kGoodBefore + kFailedBefore + press)))
          << way.name;
      ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK)) << way.name;
    }
    const size_t good = ReadChipLog(folder, "chip").size();
    size_t failed = 0;
    for (const LogFields& action : ReadChipLog(folder, "action")) {
      failed += action.at("action") == "ExecuteSmartProgramming" && std::stoul(action.at("result"), nullptr, 16) != 0;
    }
    ASSERT_EQ(good + failed, static_cast<size_t>(kPresses)) << way.name;
    ASSERT_EQ(failed, 1u) << way.name;  // the world fails the second chip: both counts are in play
    const std::wstring goodCount = std::to_wstring(kGoodBefore + good);
    const std::wstring failedCount = std::to_wstring(kFailedBefore + failed);
    EXPECT_INVARIANT_EQ(goodCount, window.ItemText(IDC_SUCCESS_COUNT)) << way.name;
    EXPECT_INVARIANT_EQ(failedCount, window.ItemText(IDC_FAIL_COUNT)) << way.name;
    // A good chip rewrites the serial field, so each way meets the save prompt.
    PostMessageW(window.Hwnd(), way.msg, way.wParam, 0);
    const std::optional<MessageBoxPage> prompt = station.WaitForMessageBox();
    ASSERT_TRUE(prompt.has_value()) << way.name << ": " << station.Describe();
    ASSERT_EQ(prompt->Text(), L"The project settings have changed.\nDo you want to save them?") << way.name;
    prompt->Press(IDNO);
    ASSERT_TRUE(station.WaitForExit()) << way.name << ": " << station.Describe();
    EXPECT_INVARIANT_EQ(std::optional<std::wstring>(goodCount), Profile::Get(L"OKCount")) << way.name;
    EXPECT_INVARIANT_EQ(std::optional<std::wstring>(failedCount), Profile::Get(L"FailCount")) << way.name;
  }
}

TEST_F(MainWindowTest, ProjectFileIsLoadedNamedInTheTitleAndSavedOnPrompt) {
  StationFolder folder("project_file");
  // Code format 0 is hex and serial format 1 is decimal, so 00ff is a valid code while 999999999
  // lies above the serial limit of 268435455.
  ASSERT_TRUE(folder.WriteProject(L"Board.wqf", {L"ManufacturerCode=00ff", L"SerialNumber=999999999",
                                                 L"ManufacturerCodeFormat=0", L"SnFormat=1", L"AutoIncrement=true",
                                                 L"VeskPackage=qfn48"}));
  const std::wstring project = (folder.Dir() / L"Board.wqf").wstring();
  // The station opens the project named here when it starts, so the entry must be in place before
  // the process is created.
  Profile::Set(L"CurrentFile", project);
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  // There is no asterisk, although the serial number was brought into range on loading: that
  // correction does not count as a change by the operator.
  EXPECT_EQ(window.Title(), L"QN47M2208 Production Station-Board.wqf");
  EXPECT_EQ(window.ItemText(IDC_EDIT_CODE), L"00ff");       // as stored: in range, case and zeros kept
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"268435455");  // out of range: normalised on loading
  EXPECT_EQ(SendMessageW(GetDlgItem(window.Hwnd(), IDC_AUTO_INC), BM_GETCHECK, 0, 0), BST_CHECKED);

  window.SelectComboItem(IDC_SN_FORMAT, 0);
  // Switching the display format is enough to mark the project as changed, since the format is
  // stored in it; the value itself stays the same, 268435455 being FFFFFFF.
  EXPECT_TRUE(WaitFor([&] { return window.Title() == L"QN47M2208 Production Station-Board.wqf*"; }));
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"FFFFFFF");

  // The save prompt carries the language's button labels; Yes saves in place.
  window.Close();
  auto prompt = station.WaitForMessageBox();
  ASSERT_TRUE(prompt.has_value()) << station.Describe();
  EXPECT_EQ(prompt->Caption(), L"Warning");
  EXPECT_EQ(prompt->Text(), L"The project settings have changed.\nDo you want to save them?");
  EXPECT_EQ(prompt->ButtonText(IDYES), L"&Yes");
  EXPECT_EQ(prompt->ButtonText(IDNO), L"&No");
  EXPECT_EQ(prompt->ButtonText(IDCANCEL), L"Cancel");
  SaveScreenshot(prompt->hwnd, "save_prompt");
  // Cancel comes first because it must leave both the window and the unsaved change in place; the
  // second close, answered with Yes, depends on being asked again.
  prompt->Press(IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(prompt->hwnd); }));
  EXPECT_TRUE(IsWindow(window.Hwnd()));
  ASSERT_TRUE(CloseAnsweringSavePrompt(station, window, IDYES));
  EXPECT_EQ(Profile::Get(L"CurrentFile"), project);

  // The saved project opens again as it was left.
  StationProcess again(folder);
  MainWindowPage reopened = WaitUntilReady(again);
  ASSERT_NE(reopened.Hwnd(), nullptr);
  // Hex text here shows that the new format was saved along with the number; with the old
  // SnFormat=1 the field would read 268435455.
  EXPECT_EQ(reopened.ItemText(IDC_EDIT_SN), L"FFFFFFF");
  EXPECT_EQ(reopened.Title(), L"QN47M2208 Production Station-Board.wqf");
  reopened.Close();
  EXPECT_TRUE(again.WaitForExit());
}

TEST_F(MainWindowTest, MissingProjectFileFallsBackToTheDefaultProject) {
  StationFolder folder("missing_project");
  Profile::Set(L"CurrentFile", L"C:\\nowhere\\Gone.wqf");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(window.Title(), L"QN47M2208 Production Station");
  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  // The path that could not be opened is not kept, so the next start does not look for it again.
  EXPECT_EQ(Profile::Get(L"CurrentFile"), L"");
}

TEST_F(MainWindowTest, ResetClearsTheCountersAndTheProfileKeepsTheZeros) {
  StationFolder folder("reset");
  Profile::Set(L"OKCount", L"12");
  Profile::Set(L"FailCount", L"3");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  // A disabled button ignores clicks, so the test waits until Reset can be used.
  ASSERT_TRUE(window.WaitForEnabled(IDC_RESET));
  // The total is worked out from the two stored counts: 12 + 3 = 15.
  EXPECT_EQ(window.ItemText(IDC_TOTAL_COUNT), L"15");
  window.Click(IDC_RESET);
  ASSERT_TRUE(window.WaitForItemText(IDC_TOTAL_COUNT, L"0"));
  EXPECT_EQ(window.ItemText(IDC_SUCCESS_COUNT), L"0");
  EXPECT_EQ(window.ItemText(IDC_FAIL_COUNT), L"0");
  EXPECT_EQ(window.ItemText(IDC_TOTAL_COUNT), L"0");
  window.Close();
  ASSERT_TRUE(station.WaitForExit());
  EXPECT_EQ(Profile::Get(L"OKCount"), L"0");
  EXPECT_EQ(Profile::Get(L"FailCount"), L"0");
}

TEST_F(MainWindowTest, OtherSoftwareStartedMeanwhileIsEndedWithOneWarning) {
  StationFolder folder("conflict_running");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);

  HelperProcess other(HelperExe(L"zolvan77.exe"));
  // The helper's end within three seconds is the first half of the check; the warning box, looked
  // for next, is the second.
  ASSERT_TRUE(other.WaitForExit(3s));
  auto box = station.WaitForMessageBox(3s);
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_EQ(box->Text(), L"Another programming tool of the chip maker was started and has been closed.\nIt cannot run "
                         L"alongside this station.");
  SaveScreenshot(box->hwnd, "conflict_running");
  // Further ticks while the warning is open start no second check.
  ASSERT_FALSE(WaitFor([&] { return TopLevelWindowsOf(station.Id()).size() > 2; }, 1500ms));
  box->Press(IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(MainWindowTest, FieldsAreDisabledAndGreyDuringARun) {
  StationFolder folder("disabled_fields");
  // The simulated programming step is stretched to 3000 ms so that the run lasts long enough to
  // look at the fields and try to close. It is set before the start of the station.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"3000");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Type(IDC_EDIT_SN, L"1234");
  window.Click(IDC_PROGRAM_AND_LOCK);
  // The status text shows that the run has begun; reading the enabled states before it could catch
  // the fields still open for input.
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming..."));
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_SN));
  EXPECT_FALSE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
  // Grey as painted on the screen, inside each field beside its text.
  const auto fill = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(window.Hwnd(), id), &r);
    const HDC screen = GetDC(nullptr);
    // The point lies 8 pixels in from the right edge at half height, clear of a short text. It is
    // read from the screen, so the field must not be covered by another window.
    const COLORREF c = GetPixel(screen, r.right - 8, (r.top + r.bottom) / 2);
    ReleaseDC(nullptr, screen);
    return c;
  };
  // Painting follows the disabling with a delay, hence the wait. On a mismatch the colour is
  // printed in hex, where the expected grey is dcdcdc.
  EXPECT_TRUE(WaitFor([&] { return fill(IDC_EDIT_CODE) == RGB(220, 220, 220); }, 2s)) << std::hex << fill(IDC_EDIT_CODE);
  EXPECT_TRUE(WaitFor([&] { return fill(IDC_EDIT_SN) == RGB(220, 220, 220); }, 2s)) << std::hex << fill(IDC_EDIT_SN);
  SaveScreenshot(window.Hwnd(), "run_in_progress");

  // Closing during the run is refused with the warning; the window stays.
  window.Close();
  auto box = station.WaitForMessageBox(5s);
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_EQ(box->Text(), L"A chip is being programmed.\nPlease try again when it has finished.");
  box->Press(IDOK);
  // The refused close does not disturb the run: it still ends well and is counted once in the
  // profile below.
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming OK"));
  ASSERT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  EXPECT_EQ(Profile::Get(L"OKCount"), L"1");
}

}  // namespace
}  // namespace tesvar::e2e
