// Production runs against the simulated writer: what the station writes into
// the chip data, when it downloads, how it counts and shows the outcome.
#include <gtest/gtest.h>

#include "invariant.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using ProductionTest = EnglishStationTest;

// Two presses follow one typed serial. The first shows that the typed values reach the chip, the
// second that the station steps the serial by itself and programs again without a new download.
TEST_F(ProductionTest, SuccessfulRunsWriteTheCodesStepTheSerialAndDownloadOnlyOnChange) {
  StationFolder folder("production_success");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);

  window.Type(IDC_EDIT_CODE, L"0123456789abcdef");
  // The serial is read as hexadecimal: 00AB reaches the chip as 0x000000ab, and the box then shows
  // AC, one higher and without the leading zeros.
  window.Type(IDC_EDIT_SN, L"00AB");
  window.Click(IDC_AUTO_INC);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming OK"));
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"AC");
  EXPECT_EQ(window.ItemText(IDC_SUCCESS_COUNT), L"1");
  EXPECT_EQ(window.ItemText(IDC_TOTAL_COUNT), L"1");
  SaveScreenshot(window.Hwnd(), "run_ok");

  window.Click(IDC_PROGRAM_AND_LOCK);
  // The status still reads "Programming OK" from the first run, so waiting for that text would
  // return at once. The second chip in the log and the count of 2 prove that the second run has
  // ended.
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 2; }));
  ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"2"));
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"AD");

  const auto chips = ReadChipLog(folder, "chip");
  // An ASSERT, because the indexing below would read past the end of a shorter log.
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].at("code"), "0x0123456789abcdef");
  EXPECT_EQ(chips[0].at("serial"), "0x000000ab");
  EXPECT_EQ(chips[0].at("serial_kind"), "4");
  EXPECT_EQ(chips[0].at("serial_flag"), "1");
  EXPECT_EQ(chips[0].at("entries"), "ok");
  EXPECT_EQ(chips[0].at("downloaded"), "1");
  EXPECT_EQ(chips[1].at("serial"), "0x000000ac");
  EXPECT_EQ(chips[1].at("downloaded"), "0");  // the stepped serial was remembered

  // The profile is read after the station has closed. Answering No leaves the typed values
  // unsaved, yet the counts must still be stored.
  ASSERT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  EXPECT_EQ(Profile::Get(L"OKCount"), L"2");
  EXPECT_EQ(Profile::Get(L"FailCount"), L"0");
}

// The simulated writer is told to return result 5 with a message, and the press must then raise
// the fail count alone and leave the button ready for another try.
TEST_F(ProductionTest, FailedRunIsCountedAndShowsTheWritersMessage) {
  StationFolder folder("production_failure");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"5");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Message", L"Chip not found");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Type(IDC_EDIT_SN, L"12");
  window.Click(IDC_PROGRAM_AND_LOCK);
  // The result is kept instead of asserted here, so that the screenshot is taken even when the
  // expected status does not appear.
  const bool failedShown = window.WaitForItemText(IDC_STATUS, L"Programming failed");
  SaveScreenshot(window.Hwnd(), "run_failed");
  ASSERT_TRUE(failedShown);
  EXPECT_EQ(window.ItemText(IDC_FAIL_COUNT), L"1");
  EXPECT_EQ(window.ItemText(IDC_SUCCESS_COUNT), L"0");
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"12");
  EXPECT_FALSE(window.ItemText(IDC_WRITER_TEXT).empty());
  EXPECT_TRUE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
  SaveScreenshot(window.Hwnd(), "run_failed");
  ASSERT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  EXPECT_EQ(Profile::Get(L"FailCount"), L"1");
}

// The writer library's notices 0x720 and 0x721, at start, while the station
// waits for a press and during a run, are taken and change nothing.
TEST_F(ProductionTest, WriterNoticesAreAnsweredWithZeroAndChangeNothing) {
  // Covers three moments with three settings: a notice scheduled at the start, one released by the
  // event "ready", and two sent from inside the programming action. The log is then counted
  // separately for each origin.
  StationFolder folder("writer_notices");
  const wchar_t* world = L"ZSystem\\SimWorld.ini";
  folder.SetIniValue(world, L"Events", L"early", L"0,send,0x720");
  // This notice is held back until TriggerSimEvent names "ready", which the test does after the
  // start control is enabled. That places it in the time when the station waits for a press.
  folder.SetIniValue(world, L"Events", L"later", L"on:ready,send,0x721,5,7");
  folder.SetIniValue(world, L"Action.ExecuteSmartProgramming", L"Notify", L"0x721,0x720");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(window.WaitForEnabled(1000));
  TriggerSimEvent(folder, L"ready");
  // Each initialisation restarts the schedule, so the notice at its start
  // may come more than once.
  auto sent = [&](const char* message, bool fromAction) {
    // Notices sent during an action carry an "action" field in the log and the others do not.
    // count() gives 1 or 0 for that field, so comparing it with the flag picks one origin.
    size_t n = 0;
    for (const auto& notice : ReadChipLog(folder, "notice")) {
      if (notice.at("message") == message && notice.count("action") == (fromAction ? 1u : 0u)) ++n;
    }
    return n;
  };
  // The triggered notice must be in the log before the press. Otherwise it could arrive during the
  // run, and the waiting station would not have been tested.
  ASSERT_TRUE(WaitFor([&] { return sent("0x721", false) >= 1; }));
  window.Type(1005, L"12");
  window.Click(1000);
  ASSERT_TRUE(window.WaitForItemText(1023, L"Programming OK"));
  SaveScreenshot(window.Hwnd(), "writer_notices");
  EXPECT_EQ(sent("0x721", true), 1u);
  EXPECT_EQ(sent("0x720", true), 1u);
  // A lower bound, since a repeated initialisation sends the early notice again. The other three
  // counts are exact.
  EXPECT_GE(sent("0x720", false), 1u);
  EXPECT_EQ(sent("0x721", false), 1u) << "the triggered notice comes once";
  for (const auto& notice : ReadChipLog(folder, "notice")) EXPECT_EQ(notice.at("answer"), "0") << notice.at("message");
  // One press gives one chip, so none of the notices started a further run.
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);
  EXPECT_EQ(window.ItemText(1015), L"1");
  EXPECT_EQ(window.ItemText(1016), L"0");
  ASSERT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

// A station that ends without its exit step keeps the counts of its runs.
TEST_F(ProductionTest, CountsSurviveAStationThatIsKilled) {
  StationFolder folder("killed");
  // A starting count other than zero shows that the station adds to the stored value: 10 plus one
  // run gives 11.
  Profile::Set(L"OKCount", L"10");
  {
    // The inner block sets the moment of the kill: leaving it destroys the StationProcess while
    // the folder and the profile stay for the checks below.
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr);
    window.Click(IDC_PROGRAM_AND_LOCK);
    // Once the window shows 11 the station may be killed at any time, so the new count has to
    // reach the profile during the run and not at exit.
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"11"));
  }  // the process is terminated here
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), L"11");
  EXPECT_INVARIANT_EQ(Profile::Get(L"FailCount"), L"0");
}

// The firmware question carries the language's button labels; Cancel starts
// no run, and the next press asks again.
TEST_F(ProductionTest, FirmwareQuestionDecidesWhetherTheRunStarts) {
  // Two presses in one session: the first question is cancelled and the second accepted. Log
  // entries add up over both, which is why the counts below are totals.
  StationFolder folder("firmware_question");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareResult", L"73748");
  // The language is set before the station starts, and the caption, the buttons and the final
  // status are then expected in Chinese.
  Profile::Set(L"CurrentLanguage", L"Traditional Chinese");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);

  window.Click(IDC_PROGRAM_AND_LOCK);
  auto question = station.WaitForMessageBox();
  ASSERT_TRUE(question.has_value()) << station.Describe();
  EXPECT_EQ(question->Caption(), L"警告");
  EXPECT_EQ(question->ButtonText(IDOK), L"確定");
  EXPECT_EQ(question->ButtonText(IDCANCEL), L"取消");
  SaveScreenshot(question->hwnd, "firmware_question");
  question->Press(IDCANCEL);
  // The log is read after the box is gone, so that the station has taken the answer before the
  // test looks for a run.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(question->hwnd); }));
  // The check itself is logged under "firmware" and a programming run under "action". After Cancel
  // there is one of the former and none of the latter.
  EXPECT_TRUE(ReadChipLog(folder, "action").empty());
  ASSERT_EQ(ReadChipLog(folder, "firmware").size(), 1u);
  EXPECT_EQ(ReadChipLog(folder, "firmware")[0].at("check"), "1");

  window.Click(IDC_PROGRAM_AND_LOCK);
  // The same variable now holds the second box. Its handle must be fetched anew, as the first
  // window no longer exists.
  question = station.WaitForMessageBox();
  ASSERT_TRUE(question.has_value()) << station.Describe();
  question->Press(IDOK);
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"燒錄成功"));
  // One chip after two presses: the cancelled one added nothing.
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

// The ini file holds the result in decimal and the message shows it in hexadecimal: 6699 is 1*4096
// + 10*256 + 2*16 + 11, so 1a2b. The value 5 reads the same in both bases and shows that no prefix
// or padding is added.
TEST_F(ProductionTest, FirmwareCheckErrorsAreShownInHexadecimal) {
  const struct {
    const wchar_t* result;
    const wchar_t* shown;
  } cases[] = {{L"5", L"Check Firmware state failed!(Error code:5)"},
               {L"6699", L"Check Firmware state failed!(Error code:1a2b)"}};
  for (const auto& c : cases) {
    // Each case gets its own folder object and station, so the log checked below holds entries of
    // that case alone.
    StationFolder folder("firmware_error");
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareResult", c.result);
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr);
    window.Click(IDC_PROGRAM_AND_LOCK);
    auto box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << station.Describe();
    EXPECT_EQ(box->Text(), c.shown);
    box->Press(IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
    EXPECT_TRUE(ReadChipLog(folder, "action").empty());
    EXPECT_TRUE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
    // Nothing was typed and no run took place, so a plain close is expected to end the station
    // with no save prompt to answer.
    window.Close();
    EXPECT_TRUE(station.WaitForExit());
  }
}

}  // namespace
}  // namespace tesvar::e2e
