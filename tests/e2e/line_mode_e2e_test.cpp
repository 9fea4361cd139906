// Line mode end to end: real TesvarCmd and Tesvar processes, each in its own
// station folder with its own simulated bench, share one PostgreSQL server
// that hands out the serial numbers.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "../linemode/freezable_relay.h"
#include "../linemode/server_fixture.h"
#include "invariant.h"
#include "records/win/odbc_record_store.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

namespace server = records::linemode;

constexpr uint64_t kFirstSerial = 1000;
const std::wstring kProjectCode = L"ManufacturerCode=00000000CAFE0011";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Stops or starts the test server as its administrator would (pg-server.sh
// halt/resume), through Wine's bridge to host programs. Wine cannot wait for
// a host process, so the script's mark of success is waited for instead.
bool ControlServer(const char* command) {
  const char* script = std::getenv("TESVAR_PG_SCRIPT");
  const char* dir = std::getenv("TESVAR_PG_UNIX_DIR");
  const char* windowsDir = std::getenv("TESVAR_PG_DIR");
  if (!script || !dir || !windowsDir) return false;
  const std::filesystem::path done = std::filesystem::path(Wide(windowsDir)) / (Wide(command) + L".done");
  std::error_code ec;
  std::filesystem::remove(done, ec);
  std::wstring cmd = L"start.exe /wait /unix /bin/bash " + Wide(script) + L" " + Wide(command) + L" " + Wide(dir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "pg-server.sh " << command << " did not start: CreateProcessW failed with error " << GetLastError();
    return false;
  }
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return WaitFor([&] { return std::filesystem::exists(done); }, 90s);
}

// A station folder in line mode on `database`, with a bench that answers at
// once unless the scenario slows a step down.
StationFolder LineStation(const std::string& name, const std::string& database) {
  StationFolder folder(name);
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", Wide(database).c_str());
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"Bench1");
  for (const wchar_t* action : {L"Action.DownloadFile", L"Action.DownloadSmartProgrammingSettings",
                                L"Action.ExecuteSmartProgramming"}) {
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", action, L"DelayMs", L"0");
  }
  EXPECT_TRUE(folder.WriteProject(L"Line.wqf", {kProjectCode, L"SerialNumber=" + std::to_wstring(kFirstSerial),
                                                L"SnFormat=1", L"AutoIncrement=True"}));
  return folder;
}

uint64_t SerialOf(const LogFields& chip) { return std::stoull(chip.at("serial"), nullptr, 16); }

// The serials of every chip the benches programmed; fails the test on a
// repeat or a gap in kFirstSerial .. kFirstSerial + expected - 1.
void ExpectConsecutiveWithoutRepeat(const std::vector<const StationFolder*>& folders, size_t expected) {
  std::multiset<uint64_t> serials;
  for (const StationFolder* folder : folders) {
    for (const LogFields& chip : ReadChipLog(*folder, "chip")) serials.insert(SerialOf(chip));
  }
  EXPECT_INVARIANT_EQ(serials.size(), expected);
  for (uint64_t serial : std::set<uint64_t>(serials.begin(), serials.end())) {
    EXPECT_INVARIANT_EQ(serials.count(serial), 1u) << "serial " << serial << " programmed more than once";
  }
  for (uint64_t serial = kFirstSerial; serial < kFirstSerial + expected; ++serial) {
    EXPECT_INVARIANT_EQ(serials.count(serial), 1u) << "serial " << serial;
  }
}

// Every chip the benches programmed has one good run on the server, and the
// server has no good run the benches did not program.
void ExpectEveryChipRecordedOnce(const std::string& database, const std::vector<const StationFolder*>& folders) {
  std::multiset<uint64_t> programmed;
  for (const StationFolder* folder : folders) {
    for (const LogFields& chip : ReadChipLog(*folder, "chip")) programmed.insert(SerialOf(chip));
  }
  std::multiset<uint64_t> recorded;
  for (const std::string& serial : server::OwnerQuery(database, "SELECT serial FROM runs WHERE result = 'ok'")) {
    recorded.insert(std::stoull(serial));
  }
  EXPECT_INVARIANT_EQ(recorded, programmed);
}

bool WaitForExitCode(HANDLE process, DWORD& code, std::chrono::milliseconds timeout = 90s) {
  const bool ended = WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process, 99);
  GetExitCodeProcess(process, &code);
  return ended;
}

// The killed station's open claims: the steady ones may hold one each while
// their chip is under way.
std::vector<std::string> OpenClaimsOf(const std::string& database, const StationFolder& folder) {
  return server::OwnerQuery(database, "SELECT serial FROM serial_claims WHERE state = 'open' AND folder = ?",
                            {folder.Dir().string()});
}

// The station is waiting on the writer's firmware answer: its serial is
// claimed and its run has not begun.
bool WaitingAfterItsClaim(const StationFolder& folder, size_t chipsDone) {
  return ReadChipLog(folder, "chip").size() == chipsDone && ReadChipLog(folder, "firmware").size() == chipsDone + 1;
}

// The writer is programming the next chip: its run is recorded as begun and
// has no outcome yet.
bool ProgrammingAChip(const StationFolder& folder, size_t chipsDone) {
  const std::vector<LogFields> actions = ReadChipLog(folder, "action");
  size_t executed = 0;
  for (const LogFields& action : actions) executed += action.at("action") == "ExecuteSmartProgramming" ? 1 : 0;
  return ReadChipLog(folder, "chip").size() == chipsDone && executed == chipsDone && !actions.empty() &&
         actions.back().at("action") != "ExecuteSmartProgramming" &&
         ReadChipLog(folder, "firmware").size() == chipsDone + 1;
}

// A batch started in the background writes what it says to the folder's
// batch.txt, for the check of its exit code to show.
HANDLE StartBatch(const StationFolder& folder, uint32_t count) {
  return StartTesvarCmdWritingTo(folder, L"program --project Line.wqf --count " + std::to_wstring(count),
                                 folder.Dir() / L"batch.txt");
}

std::string BatchOutput(const StationFolder& folder) { return FileText(folder.Dir() / L"batch.txt"); }

using LineModeTest = EnglishStationTest;

TEST_F(LineModeTest, ThreeStationsAtOnceProgramNinetyDistinctConsecutiveSerials) {
  const std::string database = server::FreshDatabase("e2e_three_stations");
  std::vector<StationFolder> folders;
  for (const char* name : {"line_three_a", "line_three_b", "line_three_c"}) folders.push_back(LineStation(name, database));
  std::vector<HANDLE> batches;
  for (const StationFolder& folder : folders) batches.push_back(StartBatch(folder, 30));
  const Reaper reapers[] = {{batches[0]}, {batches[1]}, {batches[2]}};
  for (HANDLE batch : batches) ASSERT_NE(batch, nullptr);
  for (size_t i = 0; i < batches.size(); ++i) {
    DWORD code = 0;
    EXPECT_TRUE(WaitForExitCode(batches[i], code)) << i;
    EXPECT_EQ(code, 0u) << i << ": " << BatchOutput(folders[i]);
  }
  ExpectConsecutiveWithoutRepeat({&folders[0], &folders[1], &folders[2]}, 90);
  for (const StationFolder& folder : folders) EXPECT_GT(ReadChipLog(folder, "chip").size(), 0u);
  EXPECT_INVARIANT_EQ(server::OwnerQuery(database, "SELECT count(*) FROM runs WHERE result = 'ok'"),
                      std::vector<std::string>{"90"});
  EXPECT_INVARIANT_EQ(server::OwnerQuery(database, "SELECT count(*) FROM serial_claims WHERE state = 'used'"),
                      std::vector<std::string>{"90"});
  // One installation (one Wine prefix): every run and claim carries its one
  // station id, the one doctor shows.
  const std::vector<std::string> ids = server::OwnerQuery(database, "SELECT DISTINCT station_id FROM runs");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].size(), 32u);
  EXPECT_EQ(ids[0].find_first_not_of("0123456789abcdef"), std::string::npos) << ids[0];
  EXPECT_EQ(server::OwnerQuery(database, "SELECT DISTINCT station_id FROM serial_claims"), ids);
  const CommandResult doctor = RunTesvarCmd(folders[0], L"doctor --json");
  EXPECT_NE(doctor.out.find("{\"check\":\"station_id\",\"passed\":true,\"message\":\"This installation's station id,"
                            " which names its serial claims on the line's server: " + ids[0] + "\"}"),
            std::string::npos)
      << doctor.out;
}

TEST_F(LineModeTest, StationKilledAfterItsClaimTakesItBackAndNothingRepeatsOrIsSkipped) {
  const std::string database = server::FreshDatabase("e2e_killed_station");
  StationFolder steady1 = LineStation("line_killed_a", database);
  StationFolder killed = LineStation("line_killed_b", database);
  StationFolder steady2 = LineStation("line_killed_c", database);
  // Long enough to kill it while it waits between its claim and its run.
  killed.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareDelayMs", L"600");
  HANDLE first = StartBatch(steady1, 10);
  HANDLE victim = StartBatch(killed, 10);
  HANDLE second = StartBatch(steady2, 10);
  const Reaper reapers[] = {{first}, {victim}, {second}};
  ASSERT_TRUE(first && victim && second);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(killed, "chip").size() >= 3; }, 60s));
  size_t done = 0;
  ASSERT_TRUE(WaitFor([&] {
    done = ReadChipLog(killed, "chip").size();
    return WaitingAfterItsClaim(killed, done);
  }, 10s));
  TerminateProcess(victim, 9);
  WaitForSingleObject(victim, 10000);
  ASSERT_EQ(ReadChipLog(killed, "chip").size(), done);
  // What the kill left: one open claim, no run begun for it.
  const std::vector<std::string> open = OpenClaimsOf(database, killed);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(server::OwnerQuery(database, "SELECT count(*) FROM runs WHERE serial = ?", {int64_t{std::stoll(open[0])}}),
            std::vector<std::string>{"0"});

  killed.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareDelayMs", L"0");
  const CommandResult resumed =
      RunTesvarCmd(killed, L"program --project Line.wqf --count " + std::to_wstring(10 - done), 90s);
  EXPECT_EQ(resumed.exitCode, 0u) << resumed.err;
  const std::vector<LogFields> afterRestart = ReadChipLog(killed, "chip");
  ASSERT_GT(afterRestart.size(), done);
  EXPECT_INVARIANT_EQ(std::to_string(SerialOf(afterRestart[done])), open[0])
      << "the restarted station took its claim back";
  for (const auto& [batch, folder] : {std::pair{first, &steady1}, std::pair{second, &steady2}}) {
    DWORD code = 0;
    EXPECT_TRUE(WaitForExitCode(batch, code));
    EXPECT_EQ(code, 0u) << BatchOutput(*folder);
  }
  ExpectConsecutiveWithoutRepeat({&steady1, &killed, &steady2}, 30);
}

// The chip under the writer when the station died may hold its serial: the
// line counts it as programmed, so the restarted station skips that one
// serial, after the guard's notice, and every other follows without a gap.
TEST_F(LineModeTest, StationKilledWhileTheWriterWorksSkipsOnlyThatChipsSerial) {
  const std::string database = server::FreshDatabase("e2e_killed_mid_chip");
  StationFolder steady1 = LineStation("line_mid_chip_a", database);
  StationFolder killed = LineStation("line_mid_chip_b", database);
  StationFolder steady2 = LineStation("line_mid_chip_c", database);
  killed.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"600");
  HANDLE first = StartBatch(steady1, 10);
  HANDLE victim = StartBatch(killed, 10);
  const Reaper reapers[] = {{first}, {victim}};
  ASSERT_TRUE(first && victim);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(killed, "chip").size() >= 3; }, 60s));
  size_t done = 0;
  ASSERT_TRUE(WaitFor([&] {
    done = ReadChipLog(killed, "chip").size();
    return ProgrammingAChip(killed, done);
  }, 10s));
  TerminateProcess(victim, 9);
  WaitForSingleObject(victim, 10000);
  ASSERT_EQ(ReadChipLog(killed, "chip").size(), done);
  const std::vector<std::string> open = OpenClaimsOf(database, killed);
  ASSERT_EQ(open.size(), 1u);
  const uint64_t lost = std::stoull(open[0]);
  EXPECT_EQ(server::OwnerQuery(database, "SELECT count(*) FROM runs WHERE serial = ? AND result IS NULL",
                               {static_cast<int64_t>(lost)}),
            std::vector<std::string>{"1"});

  HANDLE second = StartBatch(steady2, 10);
  const Reaper reapSecond{second};
  ASSERT_NE(second, nullptr);
  killed.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"0");
  const CommandResult refused = RunTesvarCmd(killed, L"program --project Line.wqf --count 1", 90s);
  EXPECT_EQ(refused.exitCode, 6u) << refused.err;
  // The killed run's outcome is unknown: the chip may carry that serial number.
  EXPECT_NE(refused.err.find("Serial number " + open[0] + " may have been programmed"), std::string::npos)
      << refused.err;
  const CommandResult resumed = RunTesvarCmd(
      killed, L"program --project Line.wqf --skip-used-serials --count " + std::to_wstring(10 - done), 90s);
  EXPECT_EQ(resumed.exitCode, 0u) << resumed.err;
  for (const auto& [batch, folder] : {std::pair{first, &steady1}, std::pair{second, &steady2}}) {
    DWORD code = 0;
    EXPECT_TRUE(WaitForExitCode(batch, code));
    EXPECT_EQ(code, 0u) << BatchOutput(*folder);
  }
  std::multiset<uint64_t> serials;
  for (const StationFolder* folder : {&steady1, &killed, &steady2}) {
    for (const LogFields& chip : ReadChipLog(*folder, "chip")) serials.insert(SerialOf(chip));
  }
  EXPECT_INVARIANT_EQ(serials.size(), 30u);
  for (uint64_t serial = kFirstSerial; serial <= kFirstSerial + 30; ++serial) {
    EXPECT_INVARIANT_EQ(serials.count(serial), serial == lost ? 0u : 1u) << "serial " << serial;
  }
  // The skip went through the server's claims: the next station's claim is
  // the next serial, with no question.
  const CommandResult next = RunTesvarCmd(steady1, L"program --project Line.wqf --count 1", 90s);
  EXPECT_EQ(next.exitCode, 0u) << next.err;
  const std::vector<LogFields> chips = ReadChipLog(steady1, "chip");
  ASSERT_FALSE(chips.empty());
  EXPECT_INVARIANT_EQ(SerialOf(chips.back()), kFirstSerial + 31);
}

TEST_F(LineModeTest, ServerStoppedMidBatchStopsTheStationAndTheBatchGoesOnWhenItIsBack) {
  const std::string database = server::FreshDatabase("e2e_server_stopped");
  StationFolder folder = LineStation("line_server_stopped", database);
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareDelayMs", L"2500");
  CommandResult stopped;
  std::thread batch([&] { stopped = RunTesvarCmd(folder, L"program --project Line.wqf --count 6", 60s); });
  // Stopped while the third chip waits between its claim and its run.
  const bool waiting = WaitFor([&] { return WaitingAfterItsClaim(folder, 2); }, 30s);
  const bool halted = waiting && ControlServer("halt");
  batch.join();
  ASSERT_TRUE(ControlServer("resume"));
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(halted);
  EXPECT_TRUE(stopped.finished);
  EXPECT_EQ(stopped.exitCode, 3u) << stopped.err;
  EXPECT_NE(stopped.err.find("The production records cannot be used"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("Port=" + server::AttributeOf(database, "Port")), std::string::npos) << stopped.err;
  EXPECT_EQ(stopped.err.find(server::AttributeOf(database, "PWD")), std::string::npos) << stopped.err;
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 2u);
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareDelayMs", L"0");

  const CommandResult again = RunTesvarCmd(folder, L"program --project Line.wqf --count 4", 90s);
  EXPECT_EQ(again.exitCode, 0u) << again.err;
  ExpectConsecutiveWithoutRepeat({&folder}, 6);
  EXPECT_INVARIANT_EQ(server::OwnerQuery(database, "SELECT count(*) FROM runs WHERE result = 'ok'"),
                      std::vector<std::string>{"6"});
}

TEST_F(LineModeTest, WindowShowsTheClaimedSerialAtEachPress) {
  const std::string database = server::FreshDatabase("e2e_window");
  StationFolder other = LineStation("line_window_other", database);
  StationFolder folder = LineStation("line_window", database);
  // Slow enough to read the field while the writer works.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"800");
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Line.wqf").wstring());
  ASSERT_EQ(RunTesvarCmd(other, L"program --project Line.wqf --count 3").exitCode, 0u);

  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  EXPECT_EQ(window.ItemText(IDC_EDIT_SN), std::to_wstring(kFirstSerial));
  // Between the presses another station takes the next two serials.
  const struct {
    uint64_t claimed;
    int chipsOfTheOtherStationFirst;
  } presses[] = {{kFirstSerial + 3, 0}, {kFirstSerial + 6, 2}};
  int done = 0;
  for (const auto& press : presses) {
    if (press.chipsOfTheOtherStationFirst > 0) {
      EXPECT_EQ(window.ItemText(IDC_EDIT_SN), std::to_wstring(press.claimed - press.chipsOfTheOtherStationFirst));
      const CommandResult run = RunTesvarCmd(
          other, L"program --project Line.wqf --count " + std::to_wstring(press.chipsOfTheOtherStationFirst));
      ASSERT_EQ(run.exitCode, 0u) << run.err;
    }
    // The count is the profile's, which the other station's batches raise
    // too: the window's next count adds to theirs.
    const int counted = std::stoi(Profile::Get(L"OKCount").value_or(L"0"));
    window.Click(IDC_PROGRAM_AND_LOCK);
    EXPECT_TRUE(window.WaitForItemText(IDC_EDIT_SN, std::to_wstring(press.claimed), 10s)) << press.claimed;
    if (done == 1) SaveScreenshot(window.Hwnd(), "line_mode_claimed_serial");
    ++done;
    ASSERT_TRUE(window.WaitForItemText(IDC_SUCCESS_COUNT, std::to_wstring(counted + 1)));
    ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
    EXPECT_EQ(window.ItemText(IDC_EDIT_SN), std::to_wstring(press.claimed + 1));
    const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
    ASSERT_EQ(chips.size(), static_cast<size_t>(done));
    EXPECT_EQ(SerialOf(chips.back()), press.claimed);
  }
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  ExpectConsecutiveWithoutRepeat({&other, &folder}, 7);
}

// A relay between the station and the server stops forwarding the
// station's connection in the middle of a batch without closing it (a
// network that broke), and the station is killed: the server keeps the
// session, which holds the station's identity, until its keepalives give up
// (the relay answers them here, so never). Started again straight to the
// server, the station ends that session, its own earlier one, and programs
// at once, taking back the claim the killed one made.
TEST_F(LineModeTest, StationKilledBehindAFrozenRelayProgramsAgainAtOnce) {
  const std::string database = server::FreshDatabase("e2e_frozen_relay");
  server::FreezableRelay relay(static_cast<unsigned short>(std::stoi(server::AttributeOf(database, "Port"))));
  StationFolder folder = LineStation("line_frozen_relay", server::WithAttribute(database, "Port", relay.Port()));
  // Long enough to freeze the relay while it waits between its claim and its run.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareDelayMs", L"600");
  HANDLE victim = StartBatch(folder, 10);
  const Reaper reaper{victim};
  ASSERT_NE(victim, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 2; }, 60s)) << BatchOutput(folder);
  size_t done = 0;
  ASSERT_TRUE(WaitFor([&] {
    done = ReadChipLog(folder, "chip").size();
    return WaitingAfterItsClaim(folder, done);
  }, 10s));
  relay.Freeze();
  // Its next call is on its way, and stays there.
  ASSERT_TRUE(WaitFor([&] { return relay.HeldBack() > 0; }, 10s));
  TerminateProcess(victim, 9);
  WaitForSingleObject(victim, 10000);
  ASSERT_EQ(ReadChipLog(folder, "chip").size(), done);
  const std::vector<std::string> open = OpenClaimsOf(database, folder);
  ASSERT_EQ(open.size(), 1u);

  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", Wide(database).c_str());
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"FirmwareDelayMs", L"0");
  const CommandResult resumed =
      RunTesvarCmd(folder, L"program --project Line.wqf --count " + std::to_wstring(10 - done), 60s);
  EXPECT_TRUE(resumed.finished);
  EXPECT_EQ(resumed.exitCode, 0u) << resumed.err;
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  ASSERT_GT(chips.size(), done);
  EXPECT_INVARIANT_EQ(std::to_string(SerialOf(chips[done])), open[0]) << "the restarted station took its claim back";
  ExpectConsecutiveWithoutRepeat({&folder}, 10);
  ExpectEveryChipRecordedOnce(database, {&folder});
}

// The sessions of the database waiting for a lock that `holderPid` holds.
size_t SessionsWaitingFor(const std::string& database, const std::string& holderPid) {
  const std::vector<std::string> count = server::OwnerQuery(
      database, "SELECT count(*) FROM pg_stat_activity WHERE ?::integer = ANY(pg_blocking_pids(pid))", {holderPid});
  return count.empty() ? 0 : std::stoul(count[0]);
}

// A gang's sites claim from the line's server as stations of their own,
// beside a single station of the line: one serial number per chip across
// all of them, and the server, not the gang's project file, keeps the count.
// The line's counters are held until every site and the station wait for
// their first serial, so that no site finds the lot done before it has
// joined and all of them claim at once.
TEST_F(LineModeTest, AGangAndAStationShareTheLinesSerialNumbers) {
  constexpr size_t kSites = 3;
  const std::string database = server::FreshDatabase("e2e_gang");
  {
    std::unique_ptr<records::OdbcRecordStore> tables;
    const records::StoreStatus made = records::OdbcRecordStore::Open(database, {}, tables);
    ASSERT_TRUE(made.Ok()) << made.reason;
  }
  records::odbc::Connection holder(std::make_shared<const records::SecretText>(std::string(database)),
                                   records::odbc::Timeouts{});
  ASSERT_TRUE(holder.Connect().Ok());
  records::odbc::Statement lock(holder);
  ASSERT_TRUE(lock.Execute("LOCK TABLE serial_counters IN EXCLUSIVE MODE", {}, "hold the counters").Ok());
  records::odbc::Statement self(holder);
  bool found = false;
  ASSERT_TRUE(self.ExecuteOneRow("SELECT pg_backend_pid()::text", {}, "name the holder", found).Ok() && found);
  const std::string holderPid = self.Text(0);

  StationFolder gang = LineStation("line_gang", database);
  gang.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"L1,L2,L3");
  for (size_t i = 1; i <= kSites; ++i) {
    const std::wstring section = L"Writer.L" + std::to_wstring(i);
    gang.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Name", (L"Line gang " + std::to_wstring(i)).c_str());
    gang.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Kind", L"1");
    gang.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Port", (L"USB" + std::to_wstring(i)).c_str());
    gang.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Identity",
                     (L"4C494E45000000000000000000000000000000" + std::to_wstring(20 + i)).c_str());
  }
  StationFolder single = LineStation("line_gang_single", database);
  const fs::path gangOutput = gang.Dir() / L"gang.txt";
  const HANDLE gangRun = StartTesvarCmdWritingTo(gang, L"gang --project Line.wqf --total 30 --json", gangOutput);
  const HANDLE singleRun = StartBatch(single, 10);
  const Reaper reapers[] = {{gangRun}, {singleRun}};
  ASSERT_TRUE(gangRun && singleRun);
  // The first claim waits as long as the server lets a statement wait: the
  // other sites and the station must have joined by then.
  const size_t claimants = kSites + 1;
  ASSERT_TRUE(WaitFor([&] { return SessionsWaitingFor(database, holderPid) > 0; }, 90s))
      << FileText(gangOutput) << server::ServerSessions(database);
  const auto queryTimeout = std::chrono::seconds(records::OdbcStoreOptions{}.queryTimeoutSeconds);
  ASSERT_TRUE(WaitFor([&] { return SessionsWaitingFor(database, holderPid) == claimants; }, queryTimeout))
      << FileText(gangOutput) << server::ServerSessions(database);
  holder.Rollback();

  DWORD gangCode = 0;
  DWORD singleCode = 0;
  EXPECT_TRUE(WaitForExitCode(gangRun, gangCode));
  EXPECT_TRUE(WaitForExitCode(singleRun, singleCode));
  EXPECT_EQ(gangCode, 0u) << FileText(gangOutput);
  EXPECT_EQ(singleCode, 0u) << BatchOutput(single);
  EXPECT_INVARIANT_EQ(ReadChipLog(gang, "chip").size(), 30u);
  ExpectConsecutiveWithoutRepeat({&gang, &single}, 40);
  ExpectEveryChipRecordedOnce(database, {&gang, &single});
  EXPECT_EQ(gang.ReadProjectValue(L"Line.wqf", L"SerialNumber"), std::optional<std::wstring>(std::to_wstring(kFirstSerial)));
  // Every site and the single station claimed under its own station id.
  EXPECT_EQ(server::OwnerQuery(database, "SELECT count(DISTINCT station_id) FROM serial_claims"),
            std::vector<std::string>{std::to_string(kSites + 1)});
}

// A server that stops answering in the middle of a press: the window goes on
// painting and answering while it waits, says so, and ends the press with
// the records' failure within the call limit; the next press, with the
// server back, programs the next serial.
TEST_F(LineModeTest, FrozenServerLeavesTheWindowAnsweringAndEndsThePressInTime) {
  const std::string database = server::FreshDatabase("e2e_window_frozen");
  StationFolder folder = LineStation("line_window_frozen", database);
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Line.wqf").wstring());
  StationProcess station(folder);
  MainWindowPage window = WaitUntilReady(station);
  ASSERT_NE(window.Hwnd(), nullptr);
  window.Click(IDC_PROGRAM_AND_LOCK);
  ASSERT_TRUE(window.WaitForItemText(IDC_EDIT_SN, std::to_wstring(kFirstSerial + 1)));
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));

  ASSERT_TRUE(ControlServer("freeze"));
  struct Thaw {
    ~Thaw() { EXPECT_TRUE(ControlServer("thaw")); }
  } thawAtTheEnd;
  const auto pressed = std::chrono::steady_clock::now();
  window.Click(IDC_PROGRAM_AND_LOCK);
  EXPECT_TRUE(window.WaitForItemText(IDC_STATUS, L"Waiting for server...", 5s));
  SaveScreenshot(window.Hwnd(), "line_mode_waiting_for_server");
  int answered = 0;
  for (int probe = 0; probe < 3; ++probe) {
    DWORD_PTR unused = 0;
    if (SendMessageTimeoutW(window.Hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &unused) != 0) ++answered;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(answered, 3);
  const std::optional<MessageBoxPage> box = station.WaitForMessageBox(20s);
  const auto shown = std::chrono::steady_clock::now() - pressed;
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_LE(shown, 13s);
  EXPECT_NE(box->Text().find(L"The production records cannot be used"), std::wstring::npos) << box->Text();
  EXPECT_EQ(box->Text().find(Wide(server::AttributeOf(database, "PWD"))), std::wstring::npos);
  EXPECT_TRUE(ControlServer("thaw"));
  box->Press(IDOK);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_EQ(ReadChipLog(folder, "chip").size(), 1u);

  window.Click(IDC_PROGRAM_AND_LOCK);
  EXPECT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() == 2; }, 30s)) << station.Describe();
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  EXPECT_TRUE(CloseAnsweringSavePrompt(station, window, IDNO));
  ExpectConsecutiveWithoutRepeat({&folder}, 2);
}

}  // namespace
}  // namespace tesvar::e2e
