// Operator mode: the bench programs the engineer's project, and only an
// engineer's password unlocks what changes it.
#include "station_harness.h"

#include <fstream>
#include <sstream>


#include "res/resource.h"

namespace tesvar::e2e {
namespace {

constexpr char kPassword[] = "Bench-\xE5\xB7\xA5\xE7\xA8\x8B";  // Chinese text in UTF-8
// The same password as kPassword, here for the edit of the sign-in dialog, while the narrow form
// goes to TesvarCmd. Change both together, or the right password works at the console and is
// refused in the window.
constexpr wchar_t kPasswordW[] = L"Bench-\u5DE5\u7A0B";


bool Contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// Turns the records on and names a database for this station folder, so that each test reads a
// trail of its own. Call it before the first run whose events the test expects to find.
void KeepRecordsInTheFolder(StationFolder& folder) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
}

bool Contains(const std::wstring& text, const wchar_t* needle) { return text.find(needle) != std::wstring::npos; }

// Operator mode keeps state outside the station folder: the values in the machine scope and, where
// a test writes it, the password file. The fixture clears both around each test, since a password
// or a released project left behind would change how the next station starts. Its helpers all use
// the one password above, so a test sets it first, then releases a project, then starts the
// station.
class OperatorModeTest : public EnglishStationTest {
protected:
  void SetUp() override {
    EnglishStationTest::SetUp();
    ClearMachineScope();
    // Removing a file that does not exist only returns false, so the usual case without a password
    // file passes here.
    fs::remove(EngineerPasswordFile());
  }
  // Runs after a failed assertion too, so a test that stops halfway does not leave its password or
  // released project on the machine.
  void TearDown() override {
    ClearMachineScope();
    fs::remove(EngineerPasswordFile());
  }

  static void SetPassword(const StationFolder& folder) { SetEngineerPassword(folder, kPassword); }
  // Works with the password that SetPassword stores, so SetPassword has to come first.
  static void Release(const StationFolder& folder, const wchar_t* project) {
    ReleaseProject(folder, project, kPassword);
  }

  // Types a password into the sign-in dialog and presses OK.
  static void SignIn(StationProcess& station, const MainWindowPage& window, const std::wstring& password) {
    window.Command(ID_ENGINEER_SIGN_IN);
    HWND dialog = station.WaitForDialogWith(IDC_SIGN_IN_PASSWORD);
    // A failed assertion leaves only this helper. Whether the sign-in worked is for the caller to
    // find out, by waiting for a refusal box or for the title with the engineer in it.
    ASSERT_NE(dialog, nullptr);
    // Set as a paste would: typing is posted and could reach the edit after OK.
    ASSERT_TRUE(SetWindowTextW(GetDlgItem(dialog, IDC_SIGN_IN_PASSWORD), password.c_str()));
    MainWindowPage(dialog).Click(IDOK);
  }
};

// The controls that change what is programmed. Tests go through the list in both directions: all
// disabled while the bench is locked, all enabled for a signed-in engineer or with operator mode
// off. The program button is not in it, because the operator has to be able to press it.
constexpr int kLockedControls[] = {IDC_EDIT_CODE, IDC_EDIT_SN, IDC_AUTO_INC, IDC_RESET, IDC_CODE_FORMAT, IDC_SN_FORMAT};

TEST_F(OperatorModeTest, WithoutAPasswordTheStationAndTesvarCmdRefuseToStart) {
  StationFolder folder("operator_no_password");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  // The console is tried before the window, on the same folder, so that both are seen to refuse
  // the same setting.
  const CommandResult program = RunTesvarCmd(folder, L"program");
  EXPECT_EQ(program.exitCode, 3u);
  EXPECT_TRUE(Contains(program.err, "TesvarCmd engineer set-password")) << program.err;

  StationProcess station(folder);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_TRUE(Contains(box->Text(), L"no engineer password is set")) << box->Text();
  box->Press(IDOK);
  EXPECT_TRUE(station.WaitForExit());
  // Covers both attempts: neither TesvarCmd nor the window has programmed a chip.
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
}

TEST_F(OperatorModeTest, LockedBenchProgramsTheProjectAndTheEngineerUnlocksUntilIdle) {
  StationFolder folder("operator_window");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  // The time has to be long enough for the steps between signing in and leaving the code field,
  // and well below the 30 seconds that the test later waits for the sign-out.
  folder.SetIniValue(L"Setting.ini", L"Production", L"EngineerSignOutSeconds", L"8");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100",
                                                L"AutoIncrement=True"}));
  SetPassword(folder);
  Release(folder, L"Line.wqf");

  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << id;
  EXPECT_TRUE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_FALSE(Contains(window.Title(), L"(engineer)"));
  SaveScreenshot(window.Hwnd(), "operator_locked");

  // Each of these commands would replace the project, write it or change it, and each has to end
  // in a message and not in its dialog.
  for (const int command : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SELECT_PACKAGE}) {
    window.Command(command);
    auto box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << command;
    EXPECT_TRUE(Contains(box->Text(), L"Locked in operator mode")) << box->Text();
    if (command == ID_FILE_OPEN) SaveScreenshot(box->hwnd, "operator_locked_open");
    box->Press(IDOK);
    // The box has to be gone before the next command, or the next wait would find this one again
    // and count it for the wrong command.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
  }

  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  // The serial number is hexadecimal: 0000100 in the project is logged as 0x00000100, and
  // auto-increment then shows 101 in the window.
  EXPECT_EQ(ReadChipLog(folder, "chip")[0].at("serial"), "0x00000100");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"101")) << window.ItemText(IDC_EDIT_SN);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  // The program button is enabled again by now, so the run is over. Its end must not have enabled
  // the locked fields along with the button.
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << "after the run " << id;

  SignIn(station, window, L"not the password");
  auto refused = station.WaitForMessageBox(60s);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(Contains(refused->Text(), L"The engineer password is wrong.")) << refused->Text();
  refused->Press(IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(refused->hwnd); }));
  // A refused password leaves the lock as it was.
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));

  SignIn(station, window, kPasswordW);
  ASSERT_TRUE(WaitFor([&] { return Contains(window.Title(), L"(engineer)"); }, 60s)) << window.Title();
  for (const int id : kLockedControls) EXPECT_TRUE(window.ItemEnabled(id)) << "signed in " << id;
  SaveScreenshot(window.Hwnd(), "operator_signed_in");
  window.FocusItem(IDC_EDIT_CODE);
  // Typed while the engineer is signed in, so the trail below has to show the change from
  // 00000000000004D2 to ABC under engineer 1.
  window.Type(IDC_EDIT_CODE, L"ABC");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_CODE, L"ABC"));
  window.ClickEmptyArea();

  // No input for the configured seconds: signed out, locked again.
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_EDIT_CODE); }, 30s));
  EXPECT_FALSE(Contains(window.Title(), L"(engineer)"));
  EXPECT_EQ(window.ItemText(IDC_STATUS), L"The engineer was signed out after a time without input.");
  // The whole list is checked again, because the wait above looked only at the code field.
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << "signed out " << id;
  // The serial the station stepped itself is kept at the end, as without
  // operator mode: the next shift starts where this one stopped.
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDYES));
  // The saved serial has the form shown in the window, 101, and not the padded form 0000100 that
  // the project started with.
  EXPECT_EQ(folder.ReadProjectValue(L"Line.wqf", L"SerialNumber"), std::optional<std::wstring>(L"101"));

  // station id, engineer, event, old value, new value
  const std::vector<std::string> audit = AuditLinesOf(folder);
  // The save at the end keeps the engineer's code: the product changed, and
  // an administrator's station releases it again, on the trail.
  const char* expected[] = {",0,password_set,,",        ",1,project_released,,", ",0,sign_in,,refused",
                            ",1,sign_in,,ok",            ",1,code,00000000000004D2,ABC",
                            ",1,sign_out,,idle",         ",0,project_saved,,",    ",0,project_released,"};
  // The trail is joined into one text so that a wrong number of lines is reported together with
  // the lines themselves.
  std::string all;
  for (const std::string& line : audit) all += line + "\n";
  // Has to stop the test when the counts differ, since the loop below uses one index for both
  // lists.
  ASSERT_EQ(audit.size(), std::size(expected)) << all;
  // The expected texts begin with the comma after the station id, which leaves that id open. The
  // last text ends after the event, so the values of the final release are left open as well.
  for (size_t i = 0; i < audit.size(); ++i) EXPECT_TRUE(Contains(audit[i], expected[i])) << audit[i];

  // Neither the typed password nor a wrong one is in any file the station wrote.
  const std::string utf16(reinterpret_cast<const char*>(kPasswordW), sizeof kPasswordW - sizeof(wchar_t));
  // The files are read as raw bytes, so a database is searched in the same way as a text file. The
  // password is looked for in both encodings: utf16 holds its 8 characters without the closing
  // zero, which makes 16 bytes on Windows.
  for (const auto& entry : fs::recursive_directory_iterator(folder.Dir())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    for (const std::string& secret : {std::string(kPassword), utf16, std::string("not the password")}) {
      EXPECT_EQ(bytes.str().find(secret), std::string::npos) << entry.path().string();
    }
  }
}

// Another program writes into the locked code field and ticks auto-increment
// behind its lock: the press programs nothing of it, the window shows the
// engineer's values again, the trail has it, and the next press programs
// the project's values.
TEST_F(OperatorModeTest, AValueAnotherProgramWritesIntoALockedFieldIsNeverProgrammed) {
  StationFolder folder("operator_locked_field_written");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  // Auto-increment is off in the project, so the tick set below is a change that the station has
  // to undo.
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100",
                                                L"AutoIncrement=False"}));
  SetPassword(folder);
  Release(folder, L"Line.wqf");

  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));
  // The text is taken from the window before the change, so that the later comparison is with what
  // the station itself displayed.
  const std::wstring code = window.ItemText(IDC_EDIT_CODE);
  // A disabled control takes no mouse or keyboard input, but it still handles messages, and this
  // is how the text gets in.
  ASSERT_TRUE(SetWindowTextW(GetDlgItem(window.Hwnd(), IDC_EDIT_CODE), L"00000000DEADBEEF"));
  // BM_SETCHECK raises no click notification. The station can only notice the tick by comparing
  // the control with its own value.
  SendMessageW(GetDlgItem(window.Hwnd(), IDC_AUTO_INC), BM_SETCHECK, BST_CHECKED, 0);
  window.Click(IDC_PROGRAM_AND_LOCK);
  auto box = station.WaitForMessageBox(60s);
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_TRUE(Contains(box->Text(), L"was changed by another program")) << box->Text();
  SaveScreenshot(box->hwnd, "operator_locked_field_written");
  box->Press(IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
  EXPECT_EQ(window.ItemText(IDC_EDIT_CODE), code);
  EXPECT_EQ(SendMessageW(GetDlgItem(window.Hwnd(), IDC_AUTO_INC), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The press that found the foreign values programmed nothing, not even the project's own values.
  // That takes the second press below.
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());

  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  const std::vector<std::map<std::string, std::string>> chips = ReadChipLog(folder, "chip");
  // The log writes the code in lower case, so 00000000000004D2 in the project appears as
  // 0x00000000000004d2.
  EXPECT_EQ(chips[0].at("code"), "0x00000000000004d2");
  EXPECT_EQ(chips[0].at("serial"), "0x00000100");
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"100") << "auto-increment stayed off";
  bool refused = false;
  std::string all;
  for (const std::string& line : AuditLinesOf(folder)) {
    // The old value is the refused pair of code and serial number, the new value the pair that
    // stays in force. Only this line is looked for, so other entries on the trail do not matter.
    refused = refused || Contains(line, ",0,locked_value_refused,00000000DEADBEEF 0000100,00000000000004D2 0000100");
    all += line + "\n";
  }
  EXPECT_TRUE(refused) << all;
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

// Off, the bench is as it always was, and what changes the chips is still on
// record.
TEST_F(OperatorModeTest, OffNothingIsLockedAndChangesAreStillAudited) {
  StationFolder folder("operator_off");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (const int id : kLockedControls) EXPECT_TRUE(window.ItemEnabled(id)) << id;
  // Positions count from 0, so this asks for the third item of the third menu. MenuText answers
  // with this text when there is no such item, which is the case with operator mode off.
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"2/2"), L"<no item 2/2>");
  window.FocusItem(IDC_EDIT_SN);
  window.Type(IDC_EDIT_SN, L"77");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"77"));
  window.ClickEmptyArea();
  // The counters are still zero, yet the reset is expected on the trail, as a change from 0/0/0 to
  // 0/0/0. It comes after the serial number and before the press, which fixes its place in the
  // list.
  window.Click(IDC_RESET);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  EXPECT_EQ(ReadChipLog(folder, "chip")[0].at("serial"), "0x00000077");
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  // A setting changed between two starts is on record at the next start.
  folder.SetIniValue(L"Setting.ini", L"Production", L"SerialGuard", L"off");
  StationProcess again(folder);
  MainWindowPage second = WaitUntilReady(again);
  ASSERT_NE(second.Hwnd(), nullptr);
  // This run only starts and closes. The start alone has to notice the changed setting.
  second.Close();
  EXPECT_TRUE(again.WaitForExit());
  const std::vector<std::string> audit = AuditLinesOf(folder);
  // Three lines and no more: the programmed chip adds nothing to this trail, and neither does a
  // start or a close as such.
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_TRUE(Contains(audit[0], ",0,serial,1,77")) << audit[0];
  EXPECT_TRUE(Contains(audit[1], ",0,counters_reset,'0/0/0,'0/0/0")) << audit[1];
  EXPECT_TRUE(Contains(audit[2], ",0,setting,SerialGuard=on,SerialGuard=off")) << audit[2];
}

TEST_F(OperatorModeTest, FiveWrongPasswordsLockTheSignIn) {
  StationFolder folder("operator_lockout");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100"}));
  SetPassword(folder);
  Release(folder, L"Line.wqf");
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SignIn(station, window, L"wrong");
    auto box = station.WaitForMessageBox(60s);
    ASSERT_TRUE(box.has_value()) << attempt;
    // Comparing the two conditions checks both directions: the first four refusals must not speak
    // of a lock, and the fifth must.
    EXPECT_EQ(Contains(box->Text(), L"the sign-in is locked for"), attempt == 5) << box->Text();
    box->Press(IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
  }
  // Locked: the dialog is not even offered, the right password is not tried.
  window.Command(ID_ENGINEER_SIGN_IN);
  auto locked = station.WaitForMessageBox();
  ASSERT_TRUE(locked.has_value());
  EXPECT_TRUE(Contains(locked->Text(), L"the sign-in is locked for")) << locked->Text();
  SaveScreenshot(locked->hwnd, "operator_sign_in_locked");
  locked->Press(IDOK);
  // The window stays in the operator's state while the sign-in is locked.
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(OperatorModeTest, TesvarCmdProgramsOnlyTheReleasedProjectAndPrintsTheFingerprint) {
  StationFolder folder("operator_cmd");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  // This project steps its serial number, so each chip programmed from it has a different one:
  // 200, then 201. The fingerprint can then be seen to stay the same while the serial changes.
  ASSERT_TRUE(folder.WriteProject(L"Other.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000200",
                                                 L"AutoIncrement=True"}));
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=0000000000000777", L"SerialNumber=0000300"}));
  // Operator mode is still off here, so a project can be named freely and no password is needed.
  const CommandResult off = RunTesvarCmd(folder, L"program --project Other.wqf");
  ASSERT_EQ(off.exitCode, 0u) << off.err;
  const size_t at = off.err.find("Product fingerprint: ");
  ASSERT_NE(at, std::string::npos) << off.err;
  // The label with its colon and space is 21 characters long, so the fingerprint starts at at +
  // 21. Its 8 characters have to be lower-case hexadecimal digits.
  const std::string fingerprint = off.err.substr(at + 21, 8);
  EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos) << fingerprint;

  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  SetPassword(folder);
  // Nothing released: not even the default project is programmed.
  const CommandResult none = RunTesvarCmd(folder, L"program");
  EXPECT_EQ(none.exitCode, 3u) << none.err;
  EXPECT_TRUE(Contains(none.err, "no project is released")) << none.err;
  const CommandResult wrong = RunTesvarCmdWithInput(folder, L"engineer release Other.wqf", "guess\n");
  EXPECT_EQ(wrong.exitCode, 3u) << wrong.err;
  EXPECT_TRUE(Contains(wrong.err, "The current engineer password is wrong")) << wrong.err;
  // The refused release has stored nothing, so the release that follows is the first one.
  EXPECT_FALSE(MachineScopeValue(L"ReleasedProject").has_value());
  Release(folder, L"Other.wqf");

  // No project is named on the command line. The run has to take the released one by itself.
  const CommandResult released = RunTesvarCmd(folder, L"program");
  ASSERT_EQ(released.exitCode, 0u) << released.err;
  // The same product on the second chip: the same fingerprint, whatever its serial.
  EXPECT_TRUE(Contains(released.err, ("Product fingerprint: " + fingerprint).c_str())) << released.err;
  ASSERT_EQ(ReadChipLog(folder, "chip").size(), 2u);
  // The first run used 200 and stepped the project file, so the second process continues with 201.
  EXPECT_EQ(ReadChipLog(folder, "chip")[1].at("serial"), "0x00000201");

  // Another project, even with the engineer's password, programs nothing.
  const CommandResult another =
      RunTesvarCmdWithInput(folder, L"program --project Line.wqf --engineer", std::string(kPassword) + "\n");
  EXPECT_EQ(another.exitCode, 3u) << another.err;
  EXPECT_TRUE(Contains(another.err, "programs only the released project")) << another.err;
  EXPECT_TRUE(Contains(another.err, "Other.wqf")) << another.err;
  const CommandResult refused = RunTesvarCmdWithInput(folder, L"program --engineer", "guess\n");
  EXPECT_EQ(refused.exitCode, 3u) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "The engineer password is wrong.")) << refused.err;
  // Still the two chips from before: neither the other project nor the wrong password has
  // programmed one.
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 2u);
  // Naming a project is allowed in operator mode as long as it is the released one.
  const CommandResult named = RunTesvarCmd(folder, L"program --project Other.wqf");
  ASSERT_EQ(named.exitCode, 0u) << named.err;
  EXPECT_FALSE(Contains(named.err, "Bench-")) << named.err;
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 3u);
}

// The operator's profile names another project: the window and TesvarCmd
// program the released one, and nothing of the other.
TEST_F(OperatorModeTest, AProfilePointingAtAnotherProjectProgramsNothingOfIt) {
  StationFolder folder("operator_profile_elsewhere");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100",
                                                L"AutoIncrement=True"}));
  // Its code differs from that of Line.wqf, so the chip log shows which of the two projects was
  // used.
  ASSERT_TRUE(folder.WriteProject(L"Mine.wqf", {L"ManufacturerCode=00000000DEADBEEF", L"SerialNumber=0000900"}));
  SetPassword(folder);
  Release(folder, L"Line.wqf");
  // Written after the release, so the profile and the released project disagree when both programs
  // start.
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Mine.wqf").wstring());

  ASSERT_EQ(RunTesvarCmd(folder, L"program").exitCode, 0u);
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr) << station.Describe();
  EXPECT_EQ(window.ItemText(IDC_EDIT_CODE), L"00000000000004D2");
  window.Click(IDC_PROGRAM_AND_LOCK);
  // One chip from TesvarCmd and one from the window, which makes two.
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 2; }));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  // Both chips have to carry the code of the released project, whichever program wrote them.
  for (const LogFields& chip : ReadChipLog(folder, "chip")) EXPECT_EQ(chip.at("code"), "0x00000000000004d2");
  // The profile keeps what it remembered; it chose nothing.
  EXPECT_EQ(Profile::Get(L"CurrentFile"), std::optional<std::wstring>((folder.Dir() / L"Mine.wqf").wstring()));

  // The released file gone: nothing is programmed, and the message names it.
  fs::remove(folder.Dir() / L"Line.wqf");
  const CommandResult missing = RunTesvarCmd(folder, L"program");
  EXPECT_EQ(missing.exitCode, 3u);
  EXPECT_TRUE(Contains(missing.err, "Line.wqf")) << missing.err;
  StationProcess again(folder);
  auto box = again.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << again.Describe();
  EXPECT_TRUE(Contains(box->Text(), L"Line.wqf")) << box->Text();
  box->Press(IDOK);
  EXPECT_TRUE(again.WaitForExit());
  // Neither the console nor the window has fallen back to the project in the profile: the count is
  // still two.
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 2u);
}

// A copy of the station folder that switches operator mode and the records
// off: the computer's operator mode still holds, with its records.
TEST_F(OperatorModeTest, ACopiedFolderWithOperatorModeOffStillRunsInOperatorMode) {
  StationFolder folder("operator_copied_folder");
  folder.QuickBench(L"0");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100"}));
  ASSERT_TRUE(folder.WriteProject(L"Mine.wqf", {L"ManufacturerCode=00000000DEADBEEF", L"SerialNumber=0000900"}));
  SetPassword(folder);
  // Set with the engineer's command and not in Setting.ini, because the value has to hold for the
  // computer and not for this folder alone.
  const CommandResult on = RunTesvarCmdWithInput(folder, L"engineer set OperatorMode on", std::string(kPassword) + "\n");
  ASSERT_EQ(on.exitCode, 0u) << on.err;
  const CommandResult records = RunTesvarCmdWithInput(folder, L"engineer set Records on", std::string(kPassword) + "\n");
  ASSERT_EQ(records.exitCode, 0u) << records.err;
  Release(folder, L"Line.wqf");
  // Written after the engineer's commands, so that the folder says off while the computer says on.
  // The same goes for the records on the next line.
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"off");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"off");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");

  const CommandResult other = RunTesvarCmd(folder, L"program --project Mine.wqf");
  EXPECT_EQ(other.exitCode, 3u) << other.err;
  EXPECT_TRUE(Contains(other.err, "programs only the released project")) << other.err;
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr) << station.Describe();
  // The locked controls show that the window follows the computer's setting too, and not the off
  // in its own folder.
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << id;
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  EXPECT_EQ(ReadChipLog(folder, "chip")[0].at("code"), "0x00000000000004d2");
  // Records stayed on: the chip is on record in the folder's file.
  const fs::path csv = folder.Dir() / L"chips.csv";
  // The path is quoted because a folder name may contain spaces.
  const CommandResult exported = RunTesvarCmd(folder, L"records export \"" + csv.wstring() + L"\"");
  ASSERT_EQ(exported.exitCode, 0u) << exported.err;
  // The export writes the code with upper-case digits, the chip log above with lower-case ones, so
  // the two searches differ in case.
  EXPECT_TRUE(Contains(FileText(csv), "0x00000000000004D2")) << FileText(csv);
}

// The hash a user could write (the old file, or the machine value made
// unreadable) lets no password in, and set-password then asks for a reset.
TEST_F(OperatorModeTest, ADamagedOrReplacedPasswordLetsNoPasswordIn) {
  StationFolder folder("operator_password_replaced");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100"}));
  // A hash of a password the attacker knows, written where the station
  // once kept it.
  SetEngineerPassword(folder, "attacker");
  // Lets the station make the hash, so the value planted later is well formed and only belongs to
  // the wrong password.
  const std::optional<std::wstring> attackers = MachineScopeValue(L"EngineerPassword");
  ASSERT_TRUE(attackers.has_value());
  // Takes the first password away again, so that SetPassword starts from a machine without one.
  ClearMachineScope();
  SetPassword(folder);
  Release(folder, L"Line.wqf");
  // Kept for the last check, which has to see that the reset replaced this value.
  const std::optional<std::wstring> stored = MachineScopeValue(L"EngineerPassword");
  fs::create_directories(EngineerPasswordFile().parent_path());
  // Copying wide characters into a narrow string keeps only their low bytes, which loses nothing
  // as long as the hash is plain ASCII.
  std::ofstream(EngineerPasswordFile(), std::ios::binary)
      << std::string(attackers->begin(), attackers->end()) << "\r\n";
  const CommandResult replaced = RunTesvarCmdWithInput(folder, L"program --engineer", "attacker\n");
  // The password that fits the file is refused while the machine scope holds a different one.
  EXPECT_EQ(replaced.exitCode, 3u) << replaced.err;

  // One value has no structure at all, the other has the outline of a hash. Both have to be
  // treated as damaged.
  for (const std::wstring& damaged : {std::wstring(L"aaaaaaaaaaaaaaaa"), std::wstring(L"pbkdf2-sha256$1$00$00")}) {
    SetMachineScopeValue(L"EngineerPassword", damaged);
    // The second guess is the very text of the first damaged value, so a stored value compared as
    // plain text would be noticed here.
    for (const std::string& guess : {std::string(kPassword), std::string("aaaaaaaaaaaaaaaa")}) {
      const CommandResult run = RunTesvarCmdWithInput(folder, L"program --engineer", guess + "\n");
      EXPECT_EQ(run.exitCode, 3u) << run.err;
      EXPECT_TRUE(Contains(run.err, "TesvarCmd engineer reset-password")) << run.err;
    }
    const CommandResult set = RunTesvarCmdWithInput(folder, L"engineer set-password", "mine\nmine\n");
    EXPECT_EQ(set.exitCode, 3u) << set.err;
    EXPECT_TRUE(Contains(set.err, "is damaged")) << set.err;
    // The refused set-password must leave the damaged value in place, or it would work as a reset
    // under another name.
    EXPECT_EQ(MachineScopeValue(L"EngineerPassword"), std::optional<std::wstring>(damaged));
    StationProcess station(folder);
    auto box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << station.Describe();
    EXPECT_TRUE(Contains(box->Text(), L"reset-password")) << box->Text();
    box->Press(IDOK);
    EXPECT_TRUE(station.WaitForExit());
  }
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
  // The reset takes the new password twice and does not ask for the current one, which nobody
  // could give while the stored value is damaged.
  const CommandResult reset = RunTesvarCmdWithInput(folder, L"engineer reset-password", "fresh\nfresh\n");
  ASSERT_EQ(reset.exitCode, 0u) << reset.err;
  const CommandResult fresh = RunTesvarCmdWithInput(folder, L"program --engineer", "fresh\n");
  EXPECT_EQ(fresh.exitCode, 0u) << fresh.err;
  // The value differs from the one stored at the beginning, so the reset did not bring the old
  // password back.
  EXPECT_NE(MachineScopeValue(L"EngineerPassword"), stored);
}

// Wrong passwords of earlier processes hold the next one's, the right one
// included, until the computer's wait is over.
TEST_F(OperatorModeTest, WrongPasswordsAreThrottledAcrossProcesses) {
  StationFolder folder("operator_throttle");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100"}));
  SetPassword(folder);
  Release(folder, L"Line.wqf");
  // One real refusal comes first, so that the program itself creates the key that the test then
  // adds to.
  const CommandResult guess = RunTesvarCmdWithInput(folder, L"program --engineer", "guess\n");
  EXPECT_EQ(guess.exitCode, 3u) << guess.err;
  HKEY failures = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tesvar\\Operator\\SignInFailures", 0, KEY_ALL_ACCESS,
                          &failures),
            ERROR_SUCCESS);
  // Each failure is kept as a subkey, so the number of subkeys is the number of wrong passwords
  // remembered.
  DWORD kept = 0;
  RegQueryInfoKeyW(failures, nullptr, nullptr, nullptr, &kept, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(kept, 1u) << "the wrong password is kept for the next process";
  // Seven more just now, as a script guessing fast would leave them.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts steps of 100 nanoseconds from 1601. Dividing by 10000 gives milliseconds, and
  // the subtraction moves the start to 1970.
  const unsigned long long ms =
      ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000 - 11644473600000ull;
  // With the real one from above this makes eight recent failures.
  for (int i = 0; i < 7; ++i) {
    wchar_t name[64];
    // The name carries the time as 16 hexadecimal digits. All seven share the same millisecond, so
    // the number at the end keeps them apart; with equal names, only one key would be created.
    swprintf(name, 64, L"%016llx-planted-%d", ms, i);
    HKEY added = nullptr;
    ASSERT_EQ(RegCreateKeyExW(failures, name, 0, nullptr, 0, KEY_READ, nullptr, &added, nullptr), ERROR_SUCCESS);
    RegCloseKey(added);
  }
  RegCloseKey(failures);
  const CommandResult right = RunTesvarCmdWithInput(folder, L"program --engineer", std::string(kPassword) + "\n");
  // This is a new process with the right password, so only the failures kept in the registry can
  // be the reason for the refusal.
  EXPECT_EQ(right.exitCode, 3u) << right.err;
  EXPECT_TRUE(Contains(right.err, "try again in")) << right.err;
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
}

// Every front end that programs puts on the trail what the window does: a
// sign-in at the console, right or wrong; another project, for the gang too;
// and a setting changed since the last start, whichever front end starts
// first.
TEST_F(OperatorModeTest, TheConsoleAndTheGangPutSignInsProjectsAndSettingsOnTheTrail) {
  StationFolder folder("operator_cmd_trail");
  folder.GangBench(1, L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  SetPassword(folder);
  ASSERT_TRUE(folder.WriteProject(L"Other.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000200",
                                                 L"AutoIncrement=True"}));
  Release(folder, L"Other.wqf");
  // Needs no password and puts nothing on the trail. It is the earlier start against which the
  // settings changed below are compared.
  ASSERT_EQ(RunTesvarCmd(folder, L"program").exitCode, 0u);
  folder.SetIniValue(L"Setting.ini", L"Production", L"StationFailureLimit", L"7");
  // A setting from another section than Production appears on the trail with its section in front,
  // as Config.Vesk2PackageDefault.
  folder.SetIniValue(L"Setting.ini", L"Config", L"Vesk2PackageDefault", L"LQFP48");

  // The refused run leaves only its sign-in on the trail. The changed settings are recorded by the
  // next run, after its successful sign-in.
  const CommandResult wrong = RunTesvarCmdWithInput(folder, L"program --project Other.wqf --engineer", "guess\n");
  EXPECT_EQ(wrong.exitCode, 3u) << wrong.err;
  const CommandResult right =
      RunTesvarCmdWithInput(folder, L"program --project Other.wqf --engineer", std::string(kPassword) + "\n");
  ASSERT_EQ(right.exitCode, 0u) << right.err;
  // The settings were recorded by the run before, so the gang adds just two lines, its sign-in and
  // the opened project.
  const CommandResult gang = RunTesvarCmdWithInput(folder, L"gang --project Other.wqf --engineer --total 1",
                                                   std::string(kPassword) + "\n");
  ASSERT_EQ(gang.exitCode, 0u) << gang.err;

  // station id, engineer, event, old value, new value
  const char* expected[] = {",0,password_set,,",
                            ",1,project_released,,",
                            ",0,sign_in,,refused",
                            ",1,sign_in,,ok",
                            ",0,setting,StationFailureLimit=0,StationFailureLimit=7",
                            ",0,setting,Config.Vesk2PackageDefault=QFN32,Config.Vesk2PackageDefault=LQFP48",
                            ",1,project_opened,,",
                            ",1,sign_in,,ok",
                            ",1,project_opened,,"};
  const std::vector<std::string> audit = AuditLinesOf(folder);
  std::string all;
  for (const std::string& line : audit) all += line + "\n";
  ASSERT_EQ(audit.size(), std::size(expected)) << all;
  for (size_t i = 0; i < audit.size(); ++i) EXPECT_TRUE(Contains(audit[i], expected[i])) << audit[i];
  // These are the positions of the release and of the two opened projects in the list above, so
  // they have to move along when a line is added before them.
  for (const size_t opened : {1, 6, 8}) EXPECT_TRUE(Contains(audit[opened], "Other.wqf")) << audit[opened];
}

}  // namespace
}  // namespace tesvar::e2e
