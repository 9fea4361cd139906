// Operator mode: the bench programs the engineer's project, and only an
// engineer's password unlocks what changes it.
#include "station_harness.h"

#include <fstream>
#include <sstream>


#include "res/resource.h"

namespace tesvar::e2e {
namespace {

constexpr char kPassword[] = "Bench-\xE5\xB7\xA5\xE7\xA8\x8B";  // Chinese text in UTF-8
constexpr wchar_t kPasswordW[] = L"Bench-\u5DE5\u7A0B";


bool Contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

void KeepRecordsInTheFolder(StationFolder& folder) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
}

bool Contains(const std::wstring& text, const wchar_t* needle) { return text.find(needle) != std::wstring::npos; }

class OperatorModeTest : public EnglishStationTest {
protected:
  void SetUp() override {
    EnglishStationTest::SetUp();
    fs::remove(EngineerPasswordFile());
  }
  void TearDown() override { fs::remove(EngineerPasswordFile()); }

  static void SetPassword(const StationFolder& folder) { SetEngineerPassword(folder, kPassword); }

  // Types a password into the sign-in dialog and presses OK.
  static void SignIn(StationProcess& station, const MainWindowPage& window, const std::wstring& password) {
    window.Command(ID_ENGINEER_SIGN_IN);
    HWND dialog = station.WaitForDialogWith(IDC_SIGN_IN_PASSWORD);
    ASSERT_NE(dialog, nullptr);
    // Set as a paste would: typing is posted and could reach the edit after OK.
    ASSERT_TRUE(SetWindowTextW(GetDlgItem(dialog, IDC_SIGN_IN_PASSWORD), password.c_str()));
    MainWindowPage(dialog).Click(IDOK);
  }
};

constexpr int kLockedControls[] = {IDC_EDIT_CODE, IDC_EDIT_SN, IDC_AUTO_INC, IDC_RESET, IDC_CODE_FORMAT, IDC_SN_FORMAT};

TEST_F(OperatorModeTest, WithoutAPasswordTheStationAndTesvarCmdRefuseToStart) {
  StationFolder folder("operator_no_password");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  const CommandResult program = RunTesvarCmd(folder, L"program");
  EXPECT_EQ(program.exitCode, 3u);
  EXPECT_TRUE(Contains(program.err, "TesvarCmd engineer set-password")) << program.err;

  StationProcess station(folder);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_TRUE(Contains(box->Text(), L"no engineer password is set")) << box->Text();
  box->Press(IDOK);
  EXPECT_TRUE(station.WaitForExit());
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
}

TEST_F(OperatorModeTest, LockedBenchProgramsTheProjectAndTheEngineerUnlocksUntilIdle) {
  StationFolder folder("operator_window");
  folder.QuickBench(L"0");
  KeepRecordsInTheFolder(folder);
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"EngineerSignOutSeconds", L"8");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100",
                                                L"AutoIncrement=True"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Line.wqf").wstring());
  SetPassword(folder);

  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << id;
  EXPECT_TRUE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_FALSE(Contains(window.Title(), L"(engineer)"));
  SaveScreenshot(window.Hwnd(), "operator_locked");

  for (const int command : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SELECT_PACKAGE}) {
    window.Command(command);
    auto box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << command;
    EXPECT_TRUE(Contains(box->Text(), L"Locked in operator mode")) << box->Text();
    if (command == ID_FILE_OPEN) SaveScreenshot(box->hwnd, "operator_locked_open");
    box->Press(IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box->hwnd); }));
  }

  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  EXPECT_EQ(ReadChipLog(folder, "chip")[0].at("serial"), "0x00000100");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"101")) << window.ItemText(IDC_EDIT_SN);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << "after the run " << id;

  SignIn(station, window, L"not the password");
  auto refused = station.WaitForMessageBox(60s);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(Contains(refused->Text(), L"The engineer password is wrong.")) << refused->Text();
  refused->Press(IDOK);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(refused->hwnd); }));
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));

  SignIn(station, window, kPasswordW);
  ASSERT_TRUE(WaitFor([&] { return Contains(window.Title(), L"(engineer)"); }, 60s)) << window.Title();
  for (const int id : kLockedControls) EXPECT_TRUE(window.ItemEnabled(id)) << "signed in " << id;
  SaveScreenshot(window.Hwnd(), "operator_signed_in");
  window.FocusItem(IDC_EDIT_CODE);
  window.Type(IDC_EDIT_CODE, L"ABC");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_CODE, L"ABC"));
  window.ClickEmptyArea();

  // No input for the configured seconds: signed out, locked again.
  ASSERT_TRUE(WaitFor([&] { return !window.ItemEnabled(IDC_EDIT_CODE); }, 30s));
  EXPECT_FALSE(Contains(window.Title(), L"(engineer)"));
  EXPECT_EQ(window.ItemText(IDC_STATUS), L"The engineer was signed out after a time without input.");
  for (const int id : kLockedControls) EXPECT_FALSE(window.ItemEnabled(id)) << "signed out " << id;
  // The serial the station stepped itself is kept at the end, as without
  // operator mode: the next shift starts where this one stopped.
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDYES));
  EXPECT_EQ(folder.ReadProjectValue(L"Line.wqf", L"SerialNumber"), std::optional<std::wstring>(L"101"));

  // station id, engineer, event, old value, new value
  const std::vector<std::string> audit = AuditLinesOf(folder);
  const char* expected[] = {",0,sign_in,,refused", ",1,sign_in,,ok", ",1,code,00000000000004D2,ABC",
                            ",1,sign_out,,idle", ",0,project_saved,,"};
  std::string all;
  for (const std::string& line : audit) all += line + "\n";
  ASSERT_EQ(audit.size(), std::size(expected)) << all;
  for (size_t i = 0; i < audit.size(); ++i) EXPECT_TRUE(Contains(audit[i], expected[i])) << audit[i];

  // Neither the typed password nor a wrong one is in any file the station wrote.
  const std::string utf16(reinterpret_cast<const char*>(kPasswordW), sizeof kPasswordW - sizeof(wchar_t));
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
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000100",
                                                L"AutoIncrement=False"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Line.wqf").wstring());
  SetPassword(folder);

  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));
  const std::wstring code = window.ItemText(IDC_EDIT_CODE);
  ASSERT_TRUE(SetWindowTextW(GetDlgItem(window.Hwnd(), IDC_EDIT_CODE), L"00000000DEADBEEF"));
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
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());

  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 1; }));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  const std::vector<std::map<std::string, std::string>> chips = ReadChipLog(folder, "chip");
  EXPECT_EQ(chips[0].at("code"), "0x00000000000004d2");
  EXPECT_EQ(chips[0].at("serial"), "0x00000100");
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"100") << "auto-increment stayed off";
  bool refused = false;
  std::string all;
  for (const std::string& line : AuditLinesOf(folder)) {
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
  EXPECT_EQ(MenuText(ReadMainMenu(station), L"2/2"), L"<no item 2/2>");
  window.FocusItem(IDC_EDIT_SN);
  window.Type(IDC_EDIT_SN, L"77");
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_SN, L"77"));
  window.ClickEmptyArea();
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
  second.Close();
  EXPECT_TRUE(again.WaitForExit());
  const std::vector<std::string> audit = AuditLinesOf(folder);
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_TRUE(Contains(audit[0], ",0,serial,1,77")) << audit[0];
  EXPECT_TRUE(Contains(audit[1], ",0,counters_reset,'0/0/0,'0/0/0")) << audit[1];
  EXPECT_TRUE(Contains(audit[2], ",0,setting,SerialGuard=on,SerialGuard=off")) << audit[2];
}

TEST_F(OperatorModeTest, FiveWrongPasswordsLockTheSignIn) {
  StationFolder folder("operator_lockout");
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  SetPassword(folder);
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SignIn(station, window, L"wrong");
    auto box = station.WaitForMessageBox(60s);
    ASSERT_TRUE(box.has_value()) << attempt;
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
  EXPECT_FALSE(window.ItemEnabled(IDC_EDIT_CODE));
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(OperatorModeTest, TesvarCmdNeedsTheEngineerForAnotherProjectAndPrintsTheFingerprint) {
  StationFolder folder("operator_cmd");
  folder.QuickBench(L"0");
  ASSERT_TRUE(folder.WriteProject(L"Other.wqf", {L"ManufacturerCode=00000000000004D2", L"SerialNumber=0000200",
                                                 L"AutoIncrement=True"}));
  const CommandResult off = RunTesvarCmd(folder, L"program --project Other.wqf");
  ASSERT_EQ(off.exitCode, 0u) << off.err;
  const size_t at = off.err.find("Product fingerprint: ");
  ASSERT_NE(at, std::string::npos) << off.err;
  const std::string fingerprint = off.err.substr(at + 21, 8);
  EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos) << fingerprint;

  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  SetPassword(folder);
  const CommandResult refused = RunTesvarCmd(folder, L"program --project Other.wqf");
  EXPECT_EQ(refused.exitCode, 2u) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "--engineer")) << refused.err;
  const CommandResult wrong = RunTesvarCmdWithInput(folder, L"program --project Other.wqf --engineer", "guess\n");
  EXPECT_EQ(wrong.exitCode, 3u) << wrong.err;
  EXPECT_TRUE(Contains(wrong.err, "The engineer password is wrong.")) << wrong.err;
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);

  const CommandResult engineer =
      RunTesvarCmdWithInput(folder, L"program --project Other.wqf --engineer", std::string(kPassword) + "\n");
  ASSERT_EQ(engineer.exitCode, 0u) << engineer.err;
  // The same product on the second chip: the same fingerprint, whatever its serial.
  EXPECT_TRUE(Contains(engineer.err, ("Product fingerprint: " + fingerprint).c_str())) << engineer.err;
  EXPECT_FALSE(Contains(engineer.err, "Bench-")) << engineer.err;
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 2u);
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
  ASSERT_EQ(RunTesvarCmd(folder, L"program").exitCode, 0u);
  folder.SetIniValue(L"Setting.ini", L"Production", L"StationFailureLimit", L"7");
  folder.SetIniValue(L"Setting.ini", L"Config", L"Vesk2PackageDefault", L"LQFP48");

  const CommandResult wrong = RunTesvarCmdWithInput(folder, L"program --project Other.wqf --engineer", "guess\n");
  EXPECT_EQ(wrong.exitCode, 3u) << wrong.err;
  const CommandResult right =
      RunTesvarCmdWithInput(folder, L"program --project Other.wqf --engineer", std::string(kPassword) + "\n");
  ASSERT_EQ(right.exitCode, 0u) << right.err;
  const CommandResult gang = RunTesvarCmdWithInput(folder, L"gang --project Other.wqf --engineer --total 1",
                                                   std::string(kPassword) + "\n");
  ASSERT_EQ(gang.exitCode, 0u) << gang.err;

  // station id, engineer, event, old value, new value
  const char* expected[] = {",0,sign_in,,refused",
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
  EXPECT_TRUE(Contains(audit[4], "Other.wqf")) << audit[4];
  EXPECT_TRUE(Contains(audit[6], "Other.wqf")) << audit[6];
}

}  // namespace
}  // namespace tesvar::e2e
