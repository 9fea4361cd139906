// TesvarCmd on the simulated bench: batches, exit codes, bad input, and the
// rule that the window and the command line never drive one bench together.
#include "invariant.h"
#include "station_harness.h"

#include <fstream>

#include "res/resource.h"

namespace tesvar::e2e {
namespace {

// A bench without delays, one writer of the first model.
void FastBench(StationFolder& folder) { folder.QuickBench(L"0"); }

// Splits at \n, drops one \r from a line's end and skips empty lines, so CRLF and LF output count
// alike: "a\r\n\r\nb" gives "a" and "b". A last line without a line break is kept too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Utf8(const std::wstring& text) {
  // The length is passed instead of -1, so no terminator is counted or written; the first call
  // only measures. Empty text gives n = 0 and an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

class CommandLineTest : public EnglishStationTest {};

// The serial starts three below 2^28, so that a batch of five crosses the end of the 28-bit range
// and has to wrap to 0.
TEST_F(CommandLineTest, BatchWithAutoIncrementProgramsConsecutiveSerialsAndKeepsTheNextInTheProject) {
  StationFolder folder("cmd_batch");
  FastBench(folder);
  // With SnFormat=1 the serial text is read and printed as decimal: 268435453 is 0x0ffffffd.
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=268435453",
                                                L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  const CommandResult run = RunTesvarCmd(folder, L"program --project Line.wqf --count 5 --json");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  ASSERT_EQ(chips.size(), 5u);
  // Chips 1 to 3 take the last three values below 0x10000000, chip 4 wraps to 0 and chip 5 gets 1.
  const char* expected[] = {"0x0ffffffd", "0x0ffffffe", "0x0fffffff", "0x00000000", "0x00000001"};
  for (size_t i = 0; i < chips.size(); ++i) {
    EXPECT_EQ(chips[i].at("serial"), expected[i]) << i;
    EXPECT_EQ(chips[i].at("code"), "0x00c0ffee00c0ffee");
    EXPECT_EQ(chips[i].at("serial_kind"), "4");
  }
  // The project keeps the serial for the next chip, not the last one used: chip 5 took 1, so 2 is
  // stored.
  EXPECT_EQ(folder.ReadProjectValue(L"Line.wqf", L"SerialNumber"), std::optional<std::wstring>(L"2"));
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  // rfind with position 0 is a starts-with test, so further fields may follow the serial in the
  // JSON line.
  EXPECT_EQ(lines[0].rfind("{\"chip\":1,\"result\":\"ok\",\"code\":\"00C0FFEE00C0FFEE\",\"serial\":\"268435453\"", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[4].find("\"serial\":\"1\""), std::string::npos) << lines[4];
  EXPECT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"5"));
  // Only the counts are the command line's to write.
  EXPECT_EQ(Profile::Get(L"CurrentFile"), std::nullopt);
}

// The simulated writer fails its second run, so of the four chips asked for one succeeds, one
// fails and the last two are never tried.
TEST_F(CommandLineTest, FailingChipStopsTheBatchWithTheWritersMessage) {
  StationFolder folder("cmd_failure");
  FastBench(folder);
  // Result is what the action returns and ResultOn picks the run that returns it; the output then
  // shows 0x1A2B as "error 1a2b".
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"0x1A2B");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"ResultOn", L"2");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Message", L"Verify failed");
  const CommandResult run = RunTesvarCmd(folder, L"program --count 4");
  EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
  // Two chips were tried but only the successful one is in this log; the failed one shows in the
  // output and in FailCount.
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);
  const std::vector<std::string> lines = Lines(run.out);
  // One line for the good chip and one for the failed one; a third would mean that the batch had
  // gone on.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[1].find("chip 2: failed"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("error 1a2b"), std::string::npos) << lines[1];
  // The result lines go to stdout and the writer's own message to stderr, so a script can read the
  // results alone.
  EXPECT_NE(run.err.find("Verify failed"), std::string::npos) << run.err;
  EXPECT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"1"));
  EXPECT_EQ(Profile::Get(L"FailCount"), std::optional<std::wstring>(L"1"));
}

// Each case breaks one thing in a fresh folder and expects the exit code of that kind of failure:
// 3 for set-up, 4 for no writer, 5 for firmware.
TEST_F(CommandLineTest, SetUpFailuresNoWriterAndFirmwareQuestionHaveTheirExitCodes) {
  struct Case {
    const char* name;
    std::function<void(StationFolder&)> prepare;
    const wchar_t* arguments;
    DWORD exitCode;
    const char* message;
  };
  // The last two cases share one simulated firmware result: without --firmware-update the command
  // ends just as with `no`, instead of updating unasked.
  const Case cases[] = {
      {"cmd_no_ordalis", [](StationFolder& f) { f.Remove(L"ZSystem\\Ordalis.dll"); }, L"program", 3,
       "Cannot load the chip-data library ZSystem\\Ordalis.dll"},
      {"cmd_no_setting", [](StationFolder& f) { f.Remove(L"Setting.ini"); }, L"program", 3, "IDS_SETTING_MCU_FIRSTLY"},
      {"cmd_no_writer", [](StationFolder& f) { f.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L""); },
       L"program", 4, "No writer"},
      {"cmd_firmware",
       [](StationFolder& f) { f.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareResult", L"0x12014"); },
       L"program --firmware-update no", 5, "firmware"},
      {"cmd_firmware_unasked",
       [](StationFolder& f) { f.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareResult", L"0x12014"); },
       L"program", 5, "firmware"},
  };
  for (const Case& c : cases) {
    StationFolder folder(c.name);
    FastBench(folder);
    c.prepare(folder);
    const CommandResult run = RunTesvarCmd(folder, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // Both logs must be empty: the command has to give up before its first action on a writer, not
    // merely before a chip is finished.
    EXPECT_TRUE(ReadChipLog(folder, "chip").empty()) << c.name;
    EXPECT_TRUE(ReadChipLog(folder, "action").empty()) << c.name;
  }
  // nullopt means that the value is absent, not 0: a run that never reached a chip does not even
  // create the counts.
  EXPECT_EQ(Profile::Get(L"OKCount"), std::nullopt);
  EXPECT_EQ(Profile::Get(L"FailCount"), std::nullopt);
}

// The firmware result is the one that ends with exit code 5 under `no`; with `yes` the run goes
// on. Without --count it programs one chip.
TEST_F(CommandLineTest, FirmwareUpdateYesProgramsAfterTheQuestion) {
  StationFolder folder("cmd_firmware_yes");
  FastBench(folder);
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareResult", L"0x12014");
  const CommandResult run = RunTesvarCmd(folder, L"program --firmware-update yes");
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);
}

// Arguments that cannot be accepted end with 2, a project that cannot be opened with 3. All cases
// run in one folder, so the checks after the loop cover every one of them.
TEST_F(CommandLineTest, BadInputIsRefusedWithNothingProgrammedAndTheProjectUntouched) {
  StationFolder folder("cmd_bad_input");
  FastBench(folder);
  ASSERT_TRUE(folder.WriteProject(L"Good.wqf", {L"ManufacturerCode=1", L"SerialNumber=7", L"AutoIncrement=True"}));
  {
    // The braces close the stream before the first command runs, so the damaged bytes are on disk
    // when the project is read.
    std::ofstream damaged(folder.Dir() / L"Damaged.wqf", std::ios::binary);
    damaged << "\x01\x02\x03" << "this is no cipher text";
  }
  // The time is taken before the runs, so even a rewrite with the same content would be noticed.
  const auto before = fs::last_write_time(folder.Dir() / L"Good.wqf");
  struct Case {
    const wchar_t* arguments;
    DWORD exitCode;
    const char* message;
  };
  // The counts cover zero, a negative number, one too large for 32 bits and a missing value.
  // `writers --count 2` is a known option given to the wrong command.
  const Case cases[] = {
      {L"program --speed fast", 2, "unknown option"},
      {L"programme", 2, "unknown command"},
      {L"program --count 0", 2, "--count"},
      {L"program --count -3", 2, "--count"},
      {L"program --count 99999999999", 2, "--count"},
      {L"program --count", 2, "--count"},
      {L"program --firmware-update maybe", 2, "--firmware-update"},
      {L"writers --count 2", 2, "program command"},
      {L"program --project Good.wqf --writer Nobody", 2, "Nobody"},
      {L"program --project Missing.wqf", 3, "Missing.wqf"},
      {L"program --project Damaged.wqf", 3, "Damaged.wqf"},
      {L"", 2, "no command"},
  };
  for (const Case& c : cases) {
    const CommandResult run = RunTesvarCmd(folder, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << Utf8(c.arguments) << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Utf8(c.arguments) << ": " << run.err;
    // Refusals belong on stderr alone; a script that reads stdout must not mistake one for a
    // result.
    EXPECT_TRUE(run.out.empty()) << Utf8(c.arguments) << ": " << run.out;
  }
  EXPECT_TRUE(ReadChipLog(folder, "action").empty());
  EXPECT_EQ(Profile::Get(L"OKCount"), std::nullopt);
  EXPECT_EQ(fs::last_write_time(folder.Dir() / L"Good.wqf"), before);
  // Good.wqf has AutoIncrement on and is named by the case with an unknown writer; one programmed
  // chip would have stepped its 7 to 8.
  EXPECT_EQ(folder.ReadProjectValue(L"Good.wqf", L"SerialNumber"), std::optional<std::wstring>(L"7"));
}

TEST_F(CommandLineTest, HelpExplainsEveryCommandAndExitCode) {
  StationFolder folder("cmd_help");
  const CommandResult run = RunTesvarCmd(folder, L"--help");
  EXPECT_EQ(run.exitCode, 0u);
  // The exit codes are searched with their leading blanks and first words, since a bare digit
  // would match almost anywhere in the help.
  for (const char* needle : {"program [--project FILE.wqf] [--count N]", "--writer NAME|IDENTITY",
                             "--firmware-update yes|no", "--json", "writers [--json]", "--version", "  0  every chip",
                             "  1  a chip failed", "  2  usage", "  3  set-up", "  4  no writer", "  5  the firmware",
                             "130"}) {
    EXPECT_NE(run.out.find(needle), std::string::npos) << needle;
  }
  const CommandResult version = RunTesvarCmd(folder, L"--version");
  EXPECT_EQ(version.exitCode, 0u);
  // Only the major version is fixed, so a later 1.x passes without a change here.
  EXPECT_EQ(version.out.rfind("TesvarCmd 1.", 0), 0u) << version.out;
}

// The folder keeps its default writers, two of them, so that a choice has something to decide; the
// second is chosen once by name and once by identity.
TEST_F(CommandLineTest, WritersAreListedAndOneIsChosenByNameOrIdentity) {
  StationFolder folder("cmd_writers");
  const CommandResult list = RunTesvarCmd(folder, L"writers --json");
  EXPECT_EQ(list.exitCode, 0u) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 2u) << list.out;
  EXPECT_EQ(lines[1], "{\"name\":\"QN-Writer II\",\"kind\":512,\"port\":\"USB2\","
                      "\"identity\":\"514E57522D320000000000000000000000000211\"}");
  // The name needs quotes because of its blank. The identity is given in lower case although the
  // list prints upper case, so the match must ignore case.
  for (const wchar_t* choice : {L"\"QN-Writer II\"", L"514e57522d320000000000000000000000000211"}) {
    // A fresh folder for each choice, so that the chip log holds this run's chip alone.
    StationFolder bench("cmd_writer_choice");
    // The delays are removed one by one here because QuickBench would also leave a single writer
    // of the first model, and the second could not be chosen.
    for (const wchar_t* action : {L"Action.DownloadFile", L"Action.DownloadSmartProgrammingSettings",
                                  L"Action.ExecuteSmartProgramming"}) {
      bench.SetIniValue(L"ZSystem\\SimWorld.ini", action, L"DelayMs", L"0");
    }
    const CommandResult run = RunTesvarCmd(bench, std::wstring(L"program --writer ") + choice);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    const std::vector<LogFields> chips = ReadChipLog(bench, "chip");
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].at("name"), "QN-Writer II");
    EXPECT_EQ(chips[0].at("mode"), "3");
  }
}

// The language comes from the profile, so it is set before the command starts; the exit code stays
// 4 whatever the language.
TEST_F(CommandLineTest, MessagesFollowTheProfilesLanguageInUtf8) {
  Profile::Set(L"CurrentLanguage", L"Simplified Chinese");
  StationFolder folder("cmd_chinese");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"");
  const CommandResult run = RunTesvarCmd(folder, L"program");
  EXPECT_EQ(run.exitCode, 4u);
  // The needle is spelled as bytes, so the check depends neither on this source file's encoding
  // nor on the console's code page.
  EXPECT_NE(run.err.find("\xE7\x83\xA7\xE5\xBD\x95\xE5\x99\xA8"), std::string::npos) << run.err;  // "烧录器"
}

// Ctrl+C lets the chip in progress finish, counted and stepped on in the
// project, and the batch ends with its own exit code.
TEST_F(CommandLineTest, CtrlCEndsTheBatchAfterTheChipInProgress) {
  StationFolder folder("cmd_ctrl_c");
  // A delay of 100 instead of 0 keeps the batch running long enough for the signal to arrive in
  // the middle of it.
  folder.QuickBench(L"100");
  ASSERT_TRUE(folder.WriteProject(L"Line.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=10",
                                                L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  // A console of its own, so that the signal reaches the batch alone.
  const HANDLE batch = StartTesvarCmd(folder, L"program --project Line.wqf --count 100", CREATE_NEW_CONSOLE);
  ASSERT_NE(batch, nullptr);
  // Two finished chips prove that the batch is under way; a signal during start-up would test
  // something else.
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 2; }));
  ASSERT_TRUE(SendCtrlC(batch));
  ASSERT_EQ(WaitForSingleObject(batch, 30000), WAIT_OBJECT_0);
  // 99 is none of the command's codes, so a failed query cannot pass for the expected 130.
  DWORD code = 99;
  GetExitCodeProcess(batch, &code);
  CloseHandle(batch);
  EXPECT_EQ(code, 130u);
  // Read only after the process has ended, when the log can no longer grow. How many chips were
  // finished varies from run to run, so the checks below are relative to this number.
  const size_t programmed = ReadChipLog(folder, "chip").size();
  EXPECT_GE(programmed, 2u);
  // Fewer than 100 shows that the signal ended the batch and that it did not simply run out.
  EXPECT_LT(programmed, 100u);
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(std::to_wstring(programmed)));
  // The serial starts at 10 and steps once for each finished chip: after 7 chips the project holds
  // 17.
  EXPECT_EQ(folder.ReadProjectValue(L"Line.wqf", L"SerialNumber"),
            std::optional<std::wstring>(std::to_wstring(10 + programmed)));
}

TEST_F(CommandLineTest, WindowAndCommandLineNeverDriveOneBenchTogether) {
  // QuickBench is not used here: with the folder's own delays the three-chip batch below lasts
  // while the window starts beside it.
  StationFolder folder("cmd_bench_lock");
  {
    // First the window holds the bench and the command is refused; then the roles are swapped.
    StationProcess window(folder);
    ASSERT_TRUE(window.WaitForMainWindow());
    const CommandResult run = RunTesvarCmd(folder, L"program");
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_NE(run.err.find("already driving"), std::string::npos) << run.err;
    const MainWindowPage page(window.WaitForMainWindow());
    page.Close();
    // The window must be gone before the second half, or it would still hold the bench when the
    // batch starts.
    ASSERT_TRUE(window.WaitForExit());
  }
  // The refused command programmed nothing, so the three chips counted at the end are all the
  // batch's own.
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
  // A long batch holds the bench: the window refuses to start beside it.
  const HANDLE batch = StartTesvarCmd(folder, L"program --count 3");
  ASSERT_NE(batch, nullptr);
  // A firmware entry shows that the batch already works with a writer and so holds the bench.
  // Starting the window sooner would leave it to chance which of the two comes first.
  ASSERT_TRUE(WaitFor([&] { return !ReadChipLog(folder, "firmware").empty(); }));
  {
    StationProcess window(folder);
    const std::optional<MessageBoxPage> box = window.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << window.Describe();
    EXPECT_NE(box->Text().find(L"already driving"), std::wstring::npos);
    // The refusal comes instead of the main window, and the process ends once the box is answered.
    EXPECT_FALSE(window.HasMainWindow());
    box->Press(IDOK);
    EXPECT_TRUE(window.WaitForExit());
  }
  EXPECT_EQ(WaitForSingleObject(batch, 60000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(batch, &code);
  CloseHandle(batch);
  // The refused window must not have disturbed the batch, which still finishes all three chips
  // with exit code 0.
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 3u);
}

}  // namespace
}  // namespace tesvar::e2e
