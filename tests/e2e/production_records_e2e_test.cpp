// Production records end to end: a station that ends without saving never
// programs a serial number twice, the export matches the writer's log, and a
// store that cannot be used stops the press with its reason.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "invariant.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using RecordsTest = EnglishStationTest;

// Shared set-up for the tests here. It writes Records=on, so a test that wants another value must
// set it after this call, as RecordsOffKeepsTheDescribedStation does.
void QuickBench(StationFolder& folder) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.QuickBench(L"50");
}

// Every (code, serial) of the writer's chips, and whether one came twice.
bool ChipsRepeatNoSerial(const StationFolder& folder, size_t& chips) {
  // The key is the pair of code and serial: the same serial under two different codes is not a
  // repeat.
  std::set<std::pair<std::string, std::string>> seen;
  const std::vector<LogFields> log = ReadChipLog(folder, "chip");
  // Set before the loop, so the caller gets the full number of chips even when a repeat ends the
  // search early.
  chips = log.size();
  for (const LogFields& chip : log) {
    if (!seen.insert({chip.at("code"), chip.at("serial")}).second) return false;
  }
  return true;
}

// Runs two stations on one folder. The first programs 100, 101 and 102 and is killed; the second
// opens the unsaved project at 100 again and must be led to 103. The writer's log and the exported
// records are then compared with those four serials.
TEST_F(RecordsTest, KilledStationStartedAgainNeverProgramsASerialTwice) {
  StationFolder folder("records_killed_window");
  QuickBench(folder);
  ASSERT_TRUE(folder.WriteProject(L"Shift.wqf", {L"ManufacturerCode=00000000CAFEF00D", L"SerialNumber=100",
                                                 L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  // Naming the project as the current file makes each station open it at start, so the second one
  // reads the serial from disk again.
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Shift.wqf").wstring());
  {
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr);
    for (int chip = 1; chip <= 3; ++chip) {
      window.Click(IDC_PROGRAM_AND_LOCK);
      ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, std::to_wstring(chip)));
      // The count can change before the button is ready again, and the next click needs an enabled
      // button.
      ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
    }
    EXPECT_EQ(window.ItemText(IDC_STATUS), L"OK (3 today)");
    SaveScreenshot(window.Hwnd(), "records_ok_today");
    EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"103");
    // Killed without a save: the project still says 100.
  }
  {
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr);
    // This is the dangerous state the test needs: the box offers a serial that is already on a
    // chip.
    EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"100");
    window.Click(IDC_PROGRAM_AND_LOCK);
    const std::optional<MessageBoxPage> guard = station.WaitForMessageBox();
    ASSERT_TRUE(guard.has_value());
    const std::wstring text = guard->Text();
    EXPECT_NE(text.find(L"Serial number 100 has already been programmed"), std::wstring::npos);
    // Local date and time, as the operator reads them; the records keep UTC.
    EXPECT_NE(text.find(L"Programmed on "), std::wstring::npos);
    EXPECT_EQ(text.find(L"UTC"), std::wstring::npos);
    EXPECT_EQ(text.find(L"Z on"), std::wstring::npos);
    // The question names the next free serial. 100 to 102 are used, so it has to offer 103.
    EXPECT_NE(text.find(L", 103,"), std::wstring::npos);
    EXPECT_EQ(guard->ButtonText(IDOK), L"OK");
    SaveScreenshot(guard->hwnd, "records_serial_guard");
    guard->Press(IDOK);
    // The count goes on from the 3 runs of the killed station, so one more chip makes 4. The
    // serial box steps from the 103 just programmed to 104.
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, L"4"));
    EXPECT_EQ(window.ItemText(IDC_EDIT_SN), L"104");
    // Taking over another serial changes the project, which the title marks with an asterisk.
    EXPECT_NE(window.Title().find(L"*"), std::wstring::npos);
    SaveScreenshot(window.Hwnd(), "records_after_guard");
  }
  size_t chips = 0;
  EXPECT_INVARIANT(ChipsRepeatNoSerial(folder, chips));
  // Three chips from the first station and one from the second. Without this count, an empty log
  // would also pass the check for repeats.
  EXPECT_EQ(chips, 4u);

  const CommandResult exported = RunTesvarCmd(folder, L"records export Shift.csv");
  ASSERT_EQ(exported.exitCode, 0u) << exported.err;
  const std::vector<std::string> lines = CsvLines(folder.Dir() / L"Shift.csv");
  // One header line and four records.
  ASSERT_EQ(lines.size(), 5u);
  // The file starts with the UTF-8 byte order mark, so the first column name follows those three
  // bytes. The order of the columns matters for the fragments searched below.
  EXPECT_EQ(lines[0], "\xEF\xBB\xBFtime_utc,computer,user,version,project,mcu,package,writer_name,writer_kind,writer_port,"
                      "writer_identity,code,serial,serial_text,serial_format,result,error,message,downloaded,duration_ms,"
                      "station_id,fingerprint");
  // Each fragment spans the neighbouring columns serial, serial_text, serial_format and result.
  // The commas at both ends keep 100 from matching inside a longer number.
  const char* serials[] = {",100,100,1,ok,", ",101,101,1,ok,", ",102,102,1,ok,", ",103,103,1,ok,"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(lines[i + 1].find(std::string(",0x00000000CAFEF00D") + serials[i]), std::string::npos) << lines[i + 1];
    EXPECT_NE(lines[i + 1].find(",QN-Writer,1,USB1,0x514E57522D310000000000000000000001020304,"), std::string::npos)
        << lines[i + 1];
  }
}

// Kills a command line batch in the middle of a chip, then starts it twice more from the same
// project, first without and then with the option to skip used serials. Over all three runs no
// serial may repeat.
TEST_F(RecordsTest, KilledBatchStartedAgainRepeatsNoSerial) {
  StationFolder folder("records_killed_batch");
  QuickBench(folder);
  // A slow action of 300 ms gives the test time to see a run in progress and kill the process
  // within it.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"300");
  ASSERT_TRUE(folder.WriteProject(L"Batch.wqf", {L"ManufacturerCode=77", L"SerialNumber=1", L"AutoIncrement=True"}));
  const HANDLE batch = StartTesvarCmd(folder, L"program --project Batch.wqf --count 30");
  ASSERT_NE(batch, nullptr);
  // Killed while the writer works on a chip.
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 3; }, 30s));
  // A run logs its action twice, at its start and at its end, so an odd number of entries means
  // that one is under way. With 7 entries, three runs are complete and a fourth has begun.
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "action").size() % 2 == 1; }, 10s));
  TerminateProcess(batch, 9);
  // TerminateProcess returns before the process is gone. Waiting keeps the next command from
  // starting while the old one still holds its files.
  WaitForSingleObject(batch, 10000);
  CloseHandle(batch);
  const CommandResult stopped = RunTesvarCmd(folder, L"program --project Batch.wqf --count 3");
  // Both endings are accepted here: what matters is that this run repeats no serial, which the log
  // check below covers.
  EXPECT_TRUE(stopped.exitCode == 6u || stopped.exitCode == 0u) << stopped.err;
  const CommandResult resumed = RunTesvarCmd(folder, L"program --project Batch.wqf --count 3 --skip-used-serials");
  EXPECT_EQ(resumed.exitCode, 0u) << resumed.err;
  size_t chips = 0;
  EXPECT_INVARIANT(ChipsRepeatNoSerial(folder, chips));
  // At least three chips came before the kill and three from the resumed run. The run between them
  // may add more or none.
  EXPECT_GE(chips, 6u);
}

// Goes through three unusable database paths: a folder, a file that is no database, and a file in
// a folder that does not exist. In each case the press must end in a message with the reason, with
// no action in the writer's log.
TEST_F(RecordsTest, AStoreThatCannotBeUsedStopsThePressAndProgramsNothing) {
  struct Case {
    const char* name;
    // A function and not a fixed path, because the path depends on the StationFolder, which is
    // created later for each case.
    std::function<std::wstring(const StationFolder&)> database;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"records_folder", [](const StationFolder& f) { return f.Dir().wstring(); }, L"folder"},
      {"records_foreign",
       [](const StationFolder& f) {
         // The first 16 bytes are the header of a real SQLite file and the rest is filler, so the
         // header alone does not reveal the damage. The zero byte is written separately because
         // streaming a literal stops at its terminator. The temporary stream closes at the end of
         // the statement, before the path is returned.
         std::ofstream(f.Dir() / L"Other.db", std::ios::binary) << "SQLite format 3" << std::string(1, '\0')
                                                                << std::string(200, 'x');
         return (f.Dir() / L"Other.db").wstring();
       },
       L"Other.db"},
      {"records_no_folder", [](const StationFolder& f) { return (f.Dir() / L"missing" / L"P.db").wstring(); },
       L"missing"},
  };
  for (const Case& c : cases) {
    StationFolder folder(c.name);
    QuickBench(folder);
    const fs::path database = c.database(folder);
    folder.SetIniValue(L"Setting.ini", L"Production", L"Database", database.wstring().c_str());
    std::string before;
    // Only the foreign file has content to remember. For the folder and the missing path "before"
    // stays empty, which skips the comparison further down.
    if (fs::is_regular_file(database)) {
      std::ifstream in(database, std::ios::binary);
      before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    StationProcess station(folder);
    MainWindowPage window = WaitUntilReady(station);
    ASSERT_NE(window.Hwnd(), nullptr) << c.name;
    window.Click(IDC_PROGRAM_AND_LOCK);
    const std::optional<MessageBoxPage> box = station.WaitForMessageBox();
    ASSERT_TRUE(box.has_value()) << c.name;
    EXPECT_NE(box->Text().find(L"The production records cannot be used"), std::wstring::npos) << c.name;
    EXPECT_NE(box->Text().find(c.reason), std::wstring::npos) << c.name;
    // The name is a plain character pointer, so it is turned into a string to compare the text and
    // not the address.
    if (std::string(c.name) == "records_folder") SaveScreenshot(box->hwnd, "records_unavailable");
    box->Press(IDOK);
    // Waits until a look of 100 ms finds no message box, so a second box after the first would not
    // go unnoticed.
    ASSERT_TRUE(WaitFor([&] { return !station.WaitForMessageBox(100ms).has_value(); }));
    EXPECT_TRUE(window.ItemEnabled(IDC_PROGRAM_AND_LOCK)) << c.name;
    EXPECT_TRUE(ReadChipLog(folder, "action").empty()) << c.name;
    EXPECT_EQ(window.ItemText(IDC_SUCCESS_COUNT), L"0") << c.name;
    if (!before.empty()) {
      std::ifstream in(database, std::ios::binary);
      // The station must leave a file it cannot use exactly as it was, byte for byte, and not
      // repair or replace it.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before) << c.name;
    }
    window.Close();
    EXPECT_TRUE(station.WaitForExit()) << c.name;
  }
}

TEST_F(RecordsTest, RecordsOffKeepsTheDescribedStation) {
  StationFolder folder("records_off");
  QuickBench(folder);
  // Must come after QuickBench, which has just written "on" to the same key.
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"off");
  // The project asks for no stepping, so both presses program serial 9. With records on, the
  // second would bring up the question about a used serial; here it must simply succeed.
  ASSERT_TRUE(folder.WriteProject(L"Same.wqf", {L"ManufacturerCode=5", L"SerialNumber=9"}));
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Same.wqf").wstring());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  for (int chip = 1; chip <= 2; ++chip) {
    window.Click(IDC_PROGRAM_AND_LOCK);
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, std::to_wstring(chip)));
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  }
  // The plain text, without the number of chips made today that the status shows when records are
  // on.
  EXPECT_EQ(window.ItemText(IDC_STATUS), L"Programming OK");
  EXPECT_FALSE(fs::exists(folder.Dir() / L"Production.db"));
  const std::vector<MenuItem> menu = ReadMainMenu(station);
  // MenuText answers with this placeholder when there is no item at the position, so the match
  // proves that the menu entry is absent.
  EXPECT_EQ(MenuText(menu, L"0/3"), L"<no item 0/3>");
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
}

// Two TesvarCmd processes of two station folders on one SQLite file,
// programming the same project at once: the guard's look-up and the attempt
// are one transaction, so no serial number reaches two chips.
TEST_F(RecordsTest, TwoProcessesOnOneFileNeverProgramASerialTwice) {
  // Two batches of 25 chips start at serial 1 and compete for the same numbers. The test then
  // checks three things: no serial is on two chips, each chip has a record, and each record has a
  // chip.
  constexpr size_t kChipsEach = 25;
  StationFolder first("records_shared_a");
  StationFolder second("records_shared_b");
  // The file lies in the first folder, and both stations are pointed to it by its full path. The
  // export below therefore reads the records of both through the first folder.
  const std::wstring database = (first.Dir() / L"Line.db").wstring();
  for (StationFolder* folder : {&first, &second}) {
    QuickBench(*folder);
    // A short delay for each chip stretches the batches, so that they overlap and do not simply
    // run one after the other.
    folder->SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"20");
    folder->SetIniValue(L"Setting.ini", L"Production", L"Database", database.c_str());
    ASSERT_TRUE(folder->WriteProject(L"Batch.wqf", {L"ManufacturerCode=77", L"SerialNumber=1", L"AutoIncrement=True"}));
  }
  const std::wstring batch = L"program --project Batch.wqf --count " + std::to_wstring(kChipsEach) +
                             L" --skip-used-serials";
  // A deque never moves its elements, so no copy of a reaper ends a batch.
  std::deque<Reaper> batches;
  std::vector<fs::path> outputs;
  for (StationFolder* folder : {&first, &second}) {
    // Each batch writes to its own file, whose text is added to the message when a wait or an exit
    // code fails.
    outputs.push_back(folder->Dir() / L"batch-output.txt");
    const HANDLE process = StartTesvarCmdWritingTo(*folder, batch, outputs.back());
    ASSERT_NE(process, nullptr);
    batches.emplace_back(process);
  }
  for (size_t i = 0; i < batches.size(); ++i) {
    ASSERT_EQ(WaitForSingleObject(batches[i].process, 180000), WAIT_OBJECT_0) << FileText(outputs[i]);
    // Starts as a value that cannot pass for success.
    DWORD exitCode = 0xFFFFFFFF;
    ASSERT_TRUE(GetExitCodeProcess(batches[i].process, &exitCode));
    EXPECT_EQ(exitCode, 0u) << FileText(outputs[i]);
  }

  // Every chip of either writer, each serial number on one chip only.
  std::set<std::pair<uint64_t, uint64_t>> programmed;
  for (StationFolder* folder : {&first, &second}) {
    const std::vector<LogFields> log = ReadChipLog(*folder, "chip");
    EXPECT_INVARIANT_EQ(kChipsEach, log.size()) << folder->Dir().string();
    for (const LogFields& chip : log) {
      // Numbers are compared, not text, because the log writes the serial in hexadecimal and the
      // export in decimal: 0x0000000a and 10 must give the same pair.
      const std::pair<uint64_t, uint64_t> id{std::stoull(chip.at("code"), nullptr, 16),
                                             std::stoull(chip.at("serial"), nullptr, 16)};
      EXPECT_INVARIANT(programmed.insert(id).second) << "serial " << chip.at("serial") << " programmed twice";
    }
  }

  // Every chip recorded once, and nothing recorded that no writer programmed.
  const CommandResult exported = RunTesvarCmd(first, L"records export Line.csv");
  ASSERT_EQ(exported.exitCode, 0u) << exported.err;
  const std::vector<std::string> lines = CsvLines(first.Dir() / L"Line.csv");
  ASSERT_FALSE(lines.empty());
  std::string head = lines[0];
  // Without this the first column name would begin with the three bytes of the byte order mark.
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  const std::vector<std::string> header = CsvFields(head);
  const auto column = [&](const char* name) {
    // For a name that is not found this gives header.size(), which the check on the largest of the
    // three indexes turns into a failure before any field is read.
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const size_t code = column("code");
  const size_t serial = column("serial");
  const size_t result = column("result");
  ASSERT_LT(std::max({code, serial, result}), header.size()) << lines[0];
  std::set<std::pair<uint64_t, uint64_t>> recorded;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = CsvFields(lines[i]);
    // Every row must have as many fields as the header, or the column indexes could point past its
    // end.
    ASSERT_EQ(fields.size(), header.size()) << lines[i];
    EXPECT_EQ(fields[result], "ok") << lines[i];
    // The code is parsed as base 16, where stoull accepts the 0x prefix, and the serial as base
    // 10.
    const std::pair<uint64_t, uint64_t> id{std::stoull(fields[code], nullptr, 16), std::stoull(fields[serial])};
    EXPECT_INVARIANT(recorded.insert(id).second) << "recorded twice: " << lines[i];
    EXPECT_INVARIANT(programmed.count(id) == 1) << "recorded, but no writer programmed it: " << lines[i];
  }
  // The header is not a record, so 51 lines stand for the expected 50 chips.
  EXPECT_INVARIANT_EQ(2 * kChipsEach, lines.size() - 1);
  // The reverse of the check in the loop above. Together they show that the recorded and the
  // programmed pairs are the same set.
  for (const auto& id : programmed) {
    EXPECT_INVARIANT(recorded.count(id) == 1) << "programmed without a record: serial " << id.second;
  }
}

}  // namespace
}  // namespace tesvar::e2e
