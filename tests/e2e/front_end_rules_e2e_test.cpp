// Rules that every front end keeps because the core keeps them: a package
// the chip lacks, a project text that does not fit its field, Save during a
// run, a new writer's image, and counts of several front ends in one profile.
#include "invariant.h"
#include "station_harness.h"

#include "res/resource.h"

namespace tesvar::e2e {
namespace {

class FrontEndRulesTest : public EnglishStationTest {};

bool Contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// One project with a package the chip lacks is given to `program`, to `writers` and to the window;
// each must name the package, and none may start an action on a writer.
TEST_F(FrontEndRulesTest, APackageTheChipLacksStopsTheWindowAndTesvarCmd) {
  StationFolder folder("rules_package");
  folder.QuickBench(L"0");
  // Both package keys name SOP8, so a writer of either model meets the missing package.
  ASSERT_TRUE(folder.WriteProject(L"Sop.wqf", {L"ManufacturerCode=1", L"SerialNumber=1", L"AutoIncrement=True",
                                               L"VeskPackage=SOP8", L"Vesk2Package=SOP8"}));
  const char* message = "The chip has no package SOP8.";
  // The window and a command without --project both take their project from this profile value.
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Sop.wqf").wstring());

  const CommandResult program = RunTesvarCmd(folder, L"program --count 3");
  EXPECT_EQ(program.exitCode, 3u) << program.err;
  EXPECT_TRUE(Contains(program.err, message)) << program.err;
  EXPECT_TRUE(program.out.empty()) << program.out;
  const CommandResult chosen = RunTesvarCmd(folder, L"program --project Sop.wqf --writer QN-Writer");
  EXPECT_EQ(chosen.exitCode, 3u) << chosen.err;
  // `writers` still prints its list on stdout; the package message goes to stderr and decides the
  // exit code.
  const CommandResult writers = RunTesvarCmd(folder, L"writers");
  EXPECT_EQ(writers.exitCode, 3u) << writers.err;
  EXPECT_TRUE(Contains(writers.err, message)) << writers.err;
  EXPECT_TRUE(Contains(writers.out, "QN-Writer")) << writers.out;
  EXPECT_TRUE(ReadChipLog(folder, "action").empty());
  // No chip was programmed, so the serial must not have stepped although AutoIncrement is on.
  EXPECT_EQ(folder.ReadProjectValue(L"Sop.wqf", L"SerialNumber"), std::optional<std::wstring>(L"1"));

  StationProcess station(folder);
  // The message comes before the main window, which still opens afterwards but with programming
  // and the serial field disabled.
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_NE(box->Text().find(L"The chip has no package SOP8."), std::wstring::npos);
  SaveScreenshot(box->hwnd, "rules_package_missing");
  box->Press(IDOK);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_FALSE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_SN));
  SaveScreenshot(window.Hwnd(), "rules_package_missing_window");
  EXPECT_TRUE(ReadChipLog(folder, "action").empty());
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

// Each project has one text that does not fit: a 0x prefix, a code of 17 digits where 16 fill 64
// bits, and a letter in a serial that SnFormat=1 makes decimal.
TEST_F(FrontEndRulesTest, ProjectTextsThatDoNotFitTheirFieldsStopTesvarCmd) {
  StationFolder folder("rules_fit");
  folder.QuickBench(L"0");
  const struct {
    const wchar_t* file;
    std::vector<std::wstring> values;
    const char* message;
  } cases[] = {
      {L"Prefix.wqf", {L"ManufacturerCode=0x1234", L"SerialNumber=1", L"AutoIncrement=True"}, "\"0x1234\""},
      {L"Long.wqf", {L"ManufacturerCode=12345678901234567", L"SerialNumber=1", L"AutoIncrement=True"},
       "\"12345678901234567\""},
      {L"Letter.wqf", {L"ManufacturerCode=1", L"SerialNumber=12a", L"SnFormat=1", L"AutoIncrement=True"}, "\"12a\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(folder.WriteProject(c.file, c.values));
    // Taken after the project is written and before the command runs, so that only a write by the
    // command changes it.
    const auto written = fs::last_write_time(folder.Dir() / c.file);
    const CommandResult run = RunTesvarCmd(folder, std::wstring(L"program --count 2 --project ") + c.file);
    EXPECT_EQ(run.exitCode, 3u) << run.err;
    // The message quotes the text as it stands in the project, so the operator can find it there.
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(Contains(run.err, "does not fit its format")) << run.err;
    EXPECT_EQ(fs::last_write_time(folder.Dir() / c.file), written);
  }
  EXPECT_TRUE(ReadChipLog(folder, "action").empty());
  EXPECT_EQ(Profile::Get(L"OKCount"), std::nullopt);
}

TEST_F(FrontEndRulesTest, SaveDuringARunIsRefusedAndTheSteppedSerialIsKept) {
  StationFolder folder("rules_save_run");
  // The long delay keeps the chip in progress while both Save commands are sent and their boxes
  // answered.
  folder.QuickBench(L"1500");
  ASSERT_TRUE(folder.WriteProject(L"Run.wqf", {L"ManufacturerCode=1", L"SerialNumber=5", L"SnFormat=1",
                                               L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Run.wqf").wstring());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  // Save is sent only once the status shows the run; sent earlier it could be carried out instead
  // of refused.
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming..."));
  for (const int command : {ID_FILE_SAVE, ID_FILE_SAVE_AS}) {
    window.Command(command);
    auto busy = station.WaitForMessageBox();
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->Text(), L"A chip is being programmed.\nPlease try again when it has finished.");
    if (command == ID_FILE_SAVE) SaveScreenshot(busy->hwnd, "rules_save_refused");
    busy->Press(IDOK);
    // The first box must be gone before the next command, or the next wait could find it again and
    // take it for the second refusal.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(busy->hwnd); }));
  }
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming OK"));
  // The run finished in spite of the refusals and stepped the serial from 5 to 6.
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"6");
  // Answering yes saves now that the run is over, so the file must get 6 and not the 5 it was
  // opened with.
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDYES));
  EXPECT_EQ(folder.ReadProjectValue(L"Run.wqf", L"SerialNumber"), std::optional<std::wstring>(L"6"));
}

// After the first chip the first writer goes, one of the other model comes
// whose package the chip lacks: nothing runs until the package is chosen, and
// then the new writer gets the image before its first chip.
TEST_F(FrontEndRulesTest, AWriterOfTheOtherModelWaitsForItsPackageAndGetsTheImage) {
  StationFolder folder("rules_new_writer");
  folder.QuickBench(L"0");
  // Both events hang on the one trigger `swap`, so a single call below takes the first writer away
  // and brings the second.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Unplug", L"on:swap,unplug,Bench1");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Plug", L"on:swap,plug,Bench2");
  // VeskPackage serves the first writer's model and Vesk2Package the other's. QFN32 exists and
  // SOP8 does not, so the trouble starts only with the swap.
  ASSERT_TRUE(folder.WriteProject(L"Swap.wqf", {L"ManufacturerCode=1", L"SerialNumber=1", L"SnFormat=1",
                                                L"VeskPackage=QFN32", L"Vesk2Package=SOP8"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Swap.wqf").wstring());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(window.WaitForItemText(IDC_STATUS, L"Programming OK"));
  TriggerSimEvent(folder, L"swap");

  auto box = station.WaitForMessageBox(30s);
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_NE(box->Text().find(L"The chip has no package SOP8."), std::wstring::npos);
  box->Press(IDOK);
  // Programming stays disabled after the box is closed; only a package chosen in the dialog brings
  // it back.
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_PROGRAM_AND_LOCK); }));
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);

  window.Command(ID_SELECT_PACKAGE);
  HWND dialog = station.WaitForDialogWith(IDC_PACKAGE_LIST);
  ASSERT_NE(dialog, nullptr);
  HWND combo = GetDlgItem(dialog, IDC_PACKAGE_LIST);
  // Found by its exact text, so the test does not depend on the order of the list.
  const LRESULT lqfp = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(L"LQFP48"));
  ASSERT_NE(lqfp, CB_ERR);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification a user's choice would cause is posted
  // as well. Messages posted to one thread keep their order: selection, notification, then OK.
  PostMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(lqfp), 0);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PACKAGE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 2; }));
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  EXPECT_EQ(chips[1].at("name"), "QN-Writer II");
  EXPECT_EQ(chips[1].at("package"), "LQFP48");
  // The first writer has a download of its own in this log, so an entry counts only when its
  // writer is the one that programmed the second chip.
  bool downloaded = false;
  for (const LogFields& action : ReadChipLog(folder, "action")) {
    downloaded |= action.at("writer") == chips[1].at("writer") && action.at("action") == "DownloadFile";
  }
  EXPECT_TRUE(downloaded);
  SaveScreenshot(window.Hwnd(), "rules_new_writer_programmed");
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

// The window of one station folder and TesvarCmd of another count into one
// profile; neither the window's counting nor its exit loses the other's chips.
TEST_F(FrontEndRulesTest, CountsOfTheWindowAndTesvarCmdOfAnotherFolderAddUp) {
  // Two folders, because one bench admits only one front end at a time; the profile is what they
  // share.
  StationFolder windowFolder("rules_counts_window");
  windowFolder.QuickBench(L"0");
  StationFolder commandFolder("rules_counts_command");
  commandFolder.QuickBench(L"0");
  StationProcess station(windowFolder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"1"));
  const CommandResult run = RunTesvarCmd(commandFolder, L"program --count 3");
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  // One chip from the window and three from the command make 4.
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"4"));
  window.Click(IDC_PROGRAM_AND_LOCK);
  // The window shows 5, not 2: it adds its chip to the count in the profile and not to the one it
  // last showed.
  ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"5"));
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  // Closing must not write back an older count over the sum.
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"5"));
}

// Each of the two keys is emptied in a folder of its own, and both front ends must name it.
TEST_F(FrontEndRulesTest, AMissingAccessStringOrProjectKeyIsNamedBeforeTheLibrariesStart) {
  for (const wchar_t* key : {L"AccessString", L"ProjectKey"}) {
    StationFolder folder("rules_missing_key");
    folder.SetIniValue(L"Setting.ini", L"Config", key, L"");
    // The key is plain ASCII, so copying its wide characters one by one into a narrow string keeps
    // it intact.
    const std::string named = "Setting.ini has no value for [Config] " + std::string(key, key + wcslen(key));
    const CommandResult run = RunTesvarCmd(folder, L"program");
    EXPECT_EQ(run.exitCode, 3u) << run.err;
    EXPECT_TRUE(Contains(run.err, named.c_str())) << run.err;

    StationProcess station(folder);
    auto box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << key << ": " << station.Describe();
    EXPECT_EQ(box->Text().rfind(L"Setting.ini has no value for [Config] " + std::wstring(key), 0), 0u) << key;
    SaveScreenshot(box->hwnd, "rules_missing_key");
    box->Press(IDOK);
    // Unlike with a missing package no main window follows: the process ends once the box is
    // answered.
    EXPECT_TRUE(station.WaitForExit());
  }
}

// A profile that never chose a language reads English, for every command.
TEST_F(FrontEndRulesTest, RecordsCommandsPrintTextsWithoutAChosenLanguage) {
  StationFolder folder("rules_records_texts");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  // Clearing the profile also removes any language set for the test, so the command has to fall
  // back by itself.
  Profile::Clear();
  const CommandResult exported = RunTesvarCmd(folder, L"records export Shift.csv");
  EXPECT_EQ(exported.exitCode, 0u) << exported.err;
  EXPECT_TRUE(Contains(exported.err, "The production records were exported to ")) << exported.err;
  // A text that was not found would show as its resource name, which begins with IDS_.
  EXPECT_FALSE(Contains(exported.err, "IDS_")) << exported.err;
}

}  // namespace
}  // namespace tesvar::e2e
