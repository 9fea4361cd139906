// TesvarCmd gang on a simulated bench of four writers: one serial number per
// good chip across the sites, whatever fails or is killed.
#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "frozen_process.h"
#include "invariant.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

constexpr uint64_t kFirstSerial = 5000;

void FourWriterBench(StationFolder& folder, const wchar_t* delayMs) { folder.GangBench(4, delayMs); }

bool WriteLot(const StationFolder& folder, bool autoIncrement = true) {
  return folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=5000", L"SnFormat=1",
                                          autoIncrement ? L"AutoIncrement=True" : L"AutoIncrement=False",
                                          L"VeskPackage=QFN32"});
}

uint64_t SerialOf(const LogFields& chip) { return std::stoull(chip.at("serial"), nullptr, 16); }

// The good chips' serial numbers in log order, and how many each writer made.
std::vector<uint64_t> GoodSerials(const StationFolder& folder, std::set<std::string>* writers = nullptr) {
  std::vector<uint64_t> serials;
  for (const LogFields& chip : ReadChipLog(folder, "chip")) {
    serials.push_back(SerialOf(chip));
    if (writers != nullptr) writers->insert(chip.at("writer"));
  }
  return serials;
}

std::vector<uint64_t> Sorted(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<uint64_t> Consecutive(uint64_t first, size_t count) {
  std::vector<uint64_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = first + i;
  return v;
}

// A string field of one JSON line of the gang's output.
std::string Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const size_t at = line.find(start);
  if (at == std::string::npos) return {};
  const size_t from = at + start.size();
  return line.substr(from, line.find('"', from) - from);
}

// The serial numbers only one of two sorted lists holds, for a failure's message.
std::string Difference(const std::vector<uint64_t>& got, const std::vector<uint64_t>& expected) {
  std::vector<uint64_t> extra, missing;
  std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::string text = std::to_string(got.size()) + " chips; not expected:";
  for (const uint64_t serial : extra) text += " " + std::to_string(serial);
  text += "; missing:";
  for (const uint64_t serial : missing) text += " " + std::to_string(serial);
  return text;
}

// The serial numbers the gang's sites have claimed from the records file, lowest first.
std::vector<uint64_t> ClaimedSerials(const StationFolder& folder) {
  std::vector<uint64_t> serials;
  sqlite3* db = nullptr;
  const std::string path = (folder.Dir() / L"Production.db").string();
  sqlite3_stmt* claims = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT serial FROM serial_claims ORDER BY serial", -1, &claims, nullptr) == SQLITE_OK) {
    while (sqlite3_step(claims) == SQLITE_ROW) serials.push_back(static_cast<uint64_t>(sqlite3_column_int64(claims, 0)));
  }
  sqlite3_finalize(claims);
  sqlite3_close(db);
  return serials;
}

class GangTest : public EnglishStationTest {};

TEST_F(GangTest, ALotOfAHundredIsAHundredConsecutiveSerialsAcrossFourWriters) {
  StationFolder folder("gang_lot");
  // Chips that take a moment let a site whose worker starts late still join the lot.
  FourWriterBench(folder, L"10");
  ASSERT_TRUE(WriteLot(folder));
  const CommandResult run = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 100 --json", 300s);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  std::set<std::string> writers;
  const std::vector<uint64_t> good = GoodSerials(folder, &writers);
  EXPECT_INVARIANT_EQ(Sorted(good), Consecutive(kFirstSerial, 100)) << Difference(Sorted(good), Consecutive(kFirstSerial, 100));
  EXPECT_EQ(writers.size(), 4u) << "every writer programmed";
  EXPECT_EQ(folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber"), std::optional<std::wstring>(L"5100"));
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"100"));
  EXPECT_NE(run.out.find("{\"summary\":\"total\",\"good\":100,\"failed\":0}"), std::string::npos) << run.out;
  // The records list every chip with its writer's identity.
  const CommandResult exported = RunTesvarCmd(folder, L"records export lot.csv");
  ASSERT_EQ(exported.exitCode, 0u) << exported.err;
  std::ifstream csv(folder.Dir() / L"lot.csv", std::ios::binary);
  std::map<std::string, size_t> okByIdentity;
  for (std::string row; std::getline(csv, row);) {
    if (row.find(",ok,") == std::string::npos) continue;
    for (int i = 0; i < 4; ++i) {
      const std::string identity = "47414E47000000000000000000000000000000" + std::to_string(10 + i);
      if (row.find(identity) != std::string::npos) ++okByIdentity[identity];
    }
  }
  size_t ok = 0;
  for (const auto& [identity, count] : okByIdentity) ok += count;
  EXPECT_EQ(okByIdentity.size(), 4u);
  EXPECT_EQ(ok, 100u);
}

TEST_F(GangTest, AWriterFailingEveryThirdChipStillLeavesExactlyTheLotWithNoSerialTwice) {
  StationFolder folder("gang_failures");
  FourWriterBench(folder, L"10");
  // Every third chip from G2's first fails: however few chips a late start
  // leaves that site, one of them fails.
  std::wstring calls = L"1";
  for (int call = 4; call <= 100; call += 3) calls += L"," + std::to_wstring(call);
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"Result", L"0x1A2B");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"ResultOn", calls.c_str());
  // The serial stays with its site only when failed serials are not returned.
  folder.SetIniValue(L"Setting.ini", L"Production", L"ReturnFailedSerials", L"off");
  ASSERT_TRUE(WriteLot(folder));
  const CommandResult run = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 100 --json", 300s);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  const std::vector<uint64_t> good = Sorted(GoodSerials(folder));
  ASSERT_INVARIANT_EQ(good.size(), 100u);
  EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end()) << "a serial was programmed twice";
  const std::vector<LogFields> actions = ReadChipLog(folder, "action");
  size_t failures = 0;
  for (const LogFields& action : actions) failures += std::stoul(action.at("result"), nullptr, 16) != 0 ? 1 : 0;
  EXPECT_GT(failures, 0u);
  // A failed chip's serial goes into the same site's next chip.
  std::map<std::string, std::string> failedSerialOfSite;
  size_t reused = 0;
  for (size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.out.substr(start, end - start);
    if (line.find("\"chip\":") == std::string::npos) continue;
    const std::string site = Field(line, "site");
    const std::string serial = Field(line, "serial");
    const auto pending = failedSerialOfSite.find(site);
    if (pending != failedSerialOfSite.end()) {
      EXPECT_EQ(serial, pending->second) << line;
      reused += serial == pending->second ? 1 : 0;
      failedSerialOfSite.erase(pending);
    }
    if (Field(line, "result") == "failed") failedSerialOfSite[site] = serial;
  }
  EXPECT_GE(reused + failedSerialOfSite.size(), failures);
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"100"));
  EXPECT_INVARIANT_EQ(Profile::Get(L"FailCount"), std::optional<std::wstring>(std::to_wstring(failures)));
}

// Every site fails every third chip: each failed chip's serial number goes
// to the next chip that starts, at whichever site, so the lot leaves no gap.
TEST_F(GangTest, ALotWhoseEverySiteFailsEveryThirdChipIsConsecutiveSerials) {
  StationFolder folder("gang_returned");
  FourWriterBench(folder, L"10");
  for (int i = 1; i <= 4; ++i) {
    const std::wstring section = L"Action.ExecuteSmartProgramming@G" + std::to_wstring(i);
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Result", L"0x1A2B");
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"ResultEvery", L"3");
  }
  ASSERT_TRUE(WriteLot(folder));
  const CommandResult run = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 120 --json", 300s);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  size_t failures = 0;
  for (const LogFields& action : ReadChipLog(folder, "action")) {
    failures += action.at("action") == "ExecuteSmartProgramming" && std::stoul(action.at("result"), nullptr, 16) != 0 ? 1 : 0;
  }
  EXPECT_GE(failures, 4u) << "every site failed a chip";
  const std::vector<uint64_t> good = Sorted(GoodSerials(folder));
  EXPECT_INVARIANT_EQ(good, Consecutive(kFirstSerial, 120)) << Difference(good, Consecutive(kFirstSerial, 120));
  EXPECT_INVARIANT_EQ(ClaimedSerials(folder), Consecutive(kFirstSerial, 120));
  EXPECT_EQ(folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber"), std::optional<std::wstring>(L"5120"));
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"120"));
  EXPECT_INVARIANT_EQ(Profile::Get(L"FailCount"), std::optional<std::wstring>(std::to_wstring(failures)));
}

// The single station programs past the gang's counter: the next gang takes
// the serial after the station's last one at once, claiming none of those
// the station programmed.
TEST_F(GangTest, AGangAfterTheSingleStationGoesOnRightAfterItsLastSerial) {
  StationFolder folder("gang_after_program");
  FourWriterBench(folder, L"0");
  ASSERT_TRUE(WriteLot(folder));
  const CommandResult first = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 4", 300s);
  ASSERT_EQ(first.exitCode, 0u) << first.err;
  const CommandResult single = RunTesvarCmd(folder, L"program --project Lot.wqf --count 30 --writer \"Gang 1\"", 300s);
  ASSERT_EQ(single.exitCode, 0u) << single.err;
  EXPECT_EQ(folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber"), std::optional<std::wstring>(L"5034"));
  const CommandResult next = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 8", 300s);
  ASSERT_TRUE(next.finished);
  EXPECT_EQ(next.exitCode, 0u) << next.err;
  const std::vector<uint64_t> good = Sorted(GoodSerials(folder));
  EXPECT_INVARIANT_EQ(good, Consecutive(kFirstSerial, 42)) << Difference(good, Consecutive(kFirstSerial, 42));
  std::vector<uint64_t> gangs = Consecutive(kFirstSerial, 4);
  for (const uint64_t serial : Consecutive(kFirstSerial + 34, 8)) gangs.push_back(serial);
  EXPECT_EQ(ClaimedSerials(folder), gangs) << "the gang claimed the single station's serial numbers one by one";
  EXPECT_EQ(folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber"), std::optional<std::wstring>(L"5042"));
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"42"));
}

// The gang's workers: the TesvarCmd processes whose parent is the gang.
std::vector<DWORD> WorkersOf(DWORD gang) { return ChildrenOf(gang, L"TesvarCmd.exe"); }

TEST_F(GangTest, AKilledWorkerIsLostAndTheNextGangRepeatsNoSerial) {
  StationFolder folder("gang_kill");
  FourWriterBench(folder, L"100");
  ASSERT_TRUE(WriteLot(folder));
  // Named writers: no watcher for writers plugged in runs beside the sites.
  const HANDLE gang = StartTesvarCmd(
      folder, L"gang --project Lot.wqf --writers 00000010,00000011,00000012,00000013 --total 60");
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 8; }, 120s));
  const std::vector<DWORD> workers = WorkersOf(GetProcessId(gang));
  ASSERT_EQ(workers.size(), 4u);
  // The gang drives the folder's bench: program and a second gang keep off.
  for (const wchar_t* other : {L"program --project Lot.wqf", L"gang --project Lot.wqf --total 1"}) {
    const CommandResult refused = RunTesvarCmd(folder, other);
    EXPECT_EQ(refused.exitCode, 3u) << refused.err;
    EXPECT_NE(refused.err.find("already driving"), std::string::npos) << refused.err;
  }
  const HANDLE victim = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, workers[1]);
  ASSERT_NE(victim, nullptr);
  TerminateProcess(victim, 9);
  WaitForSingleObject(victim, 10000);
  CloseHandle(victim);
  ASSERT_EQ(WaitForSingleObject(gang, 180000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(gang, &code);
  EXPECT_EQ(code, 7u);
  // The killed worker's chip may have been programmed before it died: its
  // serial counts as used, though the gang never heard of the chip.
  const size_t first = GoodSerials(folder).size();
  EXPECT_TRUE(first == 60 || first == 61) << first;

  const CommandResult again = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 20", 300s);
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 0u) << again.err;
  const std::vector<uint64_t> all = Sorted(GoodSerials(folder));
  ASSERT_EQ(all.size(), first + 20);
  EXPECT_INVARIANT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a serial was programmed twice";
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"80"));
}

// The gang itself killed mid-lot: its sites finish the chips they were
// told to program, and the project already stands past all of them, so a
// single station with the guard off goes on without programming any again.
TEST_F(GangTest, AKilledGangLeavesTheProjectPastItsChipsAndTheNextProgramRepeatsNoSerial) {
  StationFolder folder("gang_killed");
  FourWriterBench(folder, L"100");
  ASSERT_TRUE(WriteLot(folder));
  folder.SetIniValue(L"Setting.ini", L"Production", L"SerialGuard", L"off");
  const HANDLE gang = StartTesvarCmd(
      folder, L"gang --project Lot.wqf --writers 00000010,00000011,00000012,00000013 --total 60");
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 8; }, 120s));
  const DWORD gangId = GetProcessId(gang);
  TerminateProcess(gang, 9);
  ASSERT_EQ(WaitForSingleObject(gang, 10000), WAIT_OBJECT_0);
  // Each site ends once its chip in progress is programmed and recorded.
  ASSERT_TRUE(WaitFor([&] { return WorkersOf(gangId).empty(); }, 60s)) << "a site of the killed gang still runs";
  const std::vector<uint64_t> byGang = Sorted(GoodSerials(folder));
  ASSERT_GE(byGang.size(), 8u);
  EXPECT_INVARIANT_EQ(std::adjacent_find(byGang.begin(), byGang.end()), byGang.end()) << "a serial was programmed twice";
  const std::optional<std::wstring> next = folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber");
  ASSERT_TRUE(next.has_value());
  EXPECT_INVARIANT(std::stoull(*next) > byGang.back())
      << "the project says " << std::string(next->begin(), next->end()) << " after chip " << byGang.back();

  const CommandResult single = RunTesvarCmd(folder, L"program --project Lot.wqf --count 4", 120s);
  ASSERT_TRUE(single.finished);
  EXPECT_EQ(single.exitCode, 0u) << single.err;
  const std::vector<uint64_t> all = Sorted(GoodSerials(folder));
  ASSERT_EQ(all.size(), byGang.size() + 4);
  EXPECT_INVARIANT_EQ(std::adjacent_find(all.begin(), all.end()), all.end())
      << "the single station programmed a serial of the gang's again: " << Difference(all, byGang);
}

// The records' good chips.
size_t RecordedGood(StationFolder& folder) {
  const CommandResult exported = RunTesvarCmd(folder, L"records export good.csv");
  EXPECT_EQ(exported.exitCode, 0u) << exported.err;
  std::ifstream csv(folder.Dir() / L"good.csv", std::ios::binary);
  size_t ok = 0;
  for (std::string row; std::getline(csv, row);) ok += row.find(",ok,") != std::string::npos ? 1 : 0;
  return ok;
}

// A worker frozen mid-chip is lost after the silence limit, but it may still
// program its chip: the lot waits until it is known to have ended. Woken
// within the time every worker has to stop, it finishes its chip and the gang
// counts it; never woken, it is ended and its chip is unknown, not counted,
// and only then does another site make the lot's last chip.
TEST_F(GangTest, AWorkerFrozenMidChipLeavesTheLotExact) {
  constexpr int kSilentSeconds = 10;
  struct Case {
    const char* name;
    bool wakes;  // after the silence limit and 10 s more
  };
  for (const Case c : {Case{"woken", true}, Case{"never woken", false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    StationFolder folder(std::string("gang_frozen_") + (c.wakes ? "woken" : "ended"));
    FourWriterBench(folder, L"500");
    folder.SetIniValue(L"Setting.ini", L"Production", L"SiteSilentSeconds", std::to_wstring(kSilentSeconds).c_str());
    ASSERT_TRUE(WriteLot(folder));
    const fs::path output = folder.Dir() / L"gang.json";
    const HANDLE gang = StartTesvarCmdWritingTo(
        folder, L"gang --project Lot.wqf --writers 00000010,00000011,00000012,00000013 --total 40 --json", output);
    ASSERT_NE(gang, nullptr);
    const Reaper reaper{gang};
    ASSERT_TRUE(WaitForChipLog(folder, "chip", 8, 120s)) << FileText(output);
    const std::vector<DWORD> workers = WorkersOf(GetProcessId(gang));
    ASSERT_EQ(workers.size(), 4u);
    std::vector<HANDLE> frozen = Freeze(workers[1]);
    ASSERT_FALSE(frozen.empty());
    const bool lost =
        WaitFor([&] { return FileText(output).find("\"state\":\"lost\"") != std::string::npos; }, 60s);
    if (c.wakes) {
      Sleep(10000);
      Thaw(frozen);
    }
    const bool ended = WaitForSingleObject(gang, 180000) == WAIT_OBJECT_0;
    Thaw(frozen);
    const std::string written = FileText(output);
    ASSERT_TRUE(lost) << written;
    ASSERT_TRUE(ended) << written;
    DWORD code = 0;
    GetExitCodeProcess(gang, &code);
    EXPECT_EQ(code, 7u) << written;
    const std::vector<uint64_t> good = Sorted(GoodSerials(folder));
    EXPECT_INVARIANT_EQ(good.size(), 40u) << Difference(good, Consecutive(kFirstSerial, 40));
    EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end()) << "a serial was programmed twice";
    EXPECT_INVARIANT_EQ(RecordedGood(folder), 40u);
    EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(L"40"));
    EXPECT_NE(written.find("{\"summary\":\"total\",\"good\":40,"), std::string::npos) << written;
    // Never woken, its chip is reported as one the gang does not count.
    EXPECT_EQ(written.find("\"result\":\"unknown\"") != std::string::npos, !c.wakes) << written;
    EXPECT_EQ(written.find("\"counted\":false") != std::string::npos, !c.wakes) << written;
  }
}

// A writer action that never returns: its site is reported hung once the
// action passed [Production] WriterActionLimitSeconds, its chip unknown, and
// the other sites make the lot.
TEST_F(GangTest, AWriterActionThatNeverReturnsIsReportedHungAndTheLotStillEnds) {
  StationFolder folder("gang_hung");
  FourWriterBench(folder, L"100");
  folder.SetIniValue(L"Setting.ini", L"Production", L"WriterActionLimitSeconds", L"5");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G2", L"DelayMs", L"3600000");
  ASSERT_TRUE(WriteLot(folder));
  const CommandResult run = RunTesvarCmd(
      folder, L"gang --project Lot.wqf --writers 00000010,00000011,00000012,00000013 --total 12 --json", 200s);
  ASSERT_TRUE(run.finished) << "the hung site held the lot";
  EXPECT_EQ(run.exitCode, 7u) << run.err;
  EXPECT_NE(run.err.find("Site Gang 2(00017) was lost: a writer action took longer than"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("{\"site\":\"Gang 2(00017)\",\"chip\":1,\"result\":\"unknown\""), std::string::npos)
      << run.out;
  std::set<std::string> writers;
  const std::vector<uint64_t> good = Sorted(GoodSerials(folder, &writers));
  EXPECT_INVARIANT_EQ(good.size(), 12u);
  EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end()) << "a serial was programmed twice";
  EXPECT_INVARIANT_EQ(RecordedGood(folder), 12u);
  EXPECT_EQ(writers.count("47414e4700000000000000000000000000000011"), 0u);
  EXPECT_NE(run.out.find("{\"summary\":\"total\",\"good\":12,\"failed\":0,\"unknown\":1}"), std::string::npos) << run.out;
}

TEST_F(GangTest, AnUnpluggedWriterWaitsWhileTheOtherSitesCompleteTheLot) {
  StationFolder folder("gang_unplug");
  FourWriterBench(folder, L"100");
  // Every worker's library takes G3 away once the lot has begun, and gives
  // it back after the other sites have gone on without it.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Unplug", L"on:away,unplug,G3");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Plug", L"on:back,plug,G3");
  ASSERT_TRUE(WriteLot(folder));
  const fs::path output = folder.Dir() / L"gang.json";
  const HANDLE gang = StartTesvarCmdWritingTo(folder, L"gang --project Lot.wqf --total 60 --json", output);
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  const auto written = [&] { return FileText(output); };
  ASSERT_TRUE(WaitForChipLog(folder, "chip", 4, 60s)) << written();
  TriggerSimEvent(folder, L"away");
  ASSERT_TRUE(WaitFor([&] { return written().find("\"state\":\"unplugged\"") != std::string::npos; }, 60s))
      << written();
  const size_t lot = 60;
  ASSERT_TRUE(WaitForChipLog(folder, "chip", std::min(ReadChipLog(folder, "chip").size() + 4, lot), 60s)) << written();
  TriggerSimEvent(folder, L"back");
  ASSERT_EQ(WaitForSingleObject(gang, 300000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(gang, &code);
  // A chip G3 was programming when it went is failed ("Writer not responding").
  EXPECT_TRUE(code == 0 || code == 1) << code << written();
  const std::vector<uint64_t> good = Sorted(GoodSerials(folder));
  ASSERT_INVARIANT_EQ(good.size(), lot);
  EXPECT_INVARIANT_EQ(std::adjacent_find(good.begin(), good.end()), good.end()) << "a serial was programmed twice";
  // G3's worker never drove another writer while its own was away.
  for (const LogFields& refused : ReadChipLog(folder, "in_use")) ADD_FAILURE() << refused.at("writer");
}

// One writer asks to update its firmware: a console gang has no one to ask,
// so that site pauses and says why, naming itself, while the others make the
// lot; with --firmware-update yes the update is made and the site programs.
TEST_F(GangTest, AWriterAskingForAFirmwareUpdatePausesItsSiteAloneUnlessTheUpdateIsAllowed) {
  constexpr char kAskingWriter[] = "47414e4700000000000000000000000000000011";
  StationFolder folder("gang_firmware");
  FourWriterBench(folder, L"200");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Writer.G2", L"FirmwareResult", L"0x12014");
  ASSERT_TRUE(WriteLot(folder));
  const CommandResult declined = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 12 --json", 300s);
  ASSERT_TRUE(declined.finished);
  EXPECT_EQ(declined.exitCode, 0u) << declined.err;
  EXPECT_NE(declined.err.find("Site Gang 2(00017) has paused: its writer's firmware needs to be updated"),
            std::string::npos)
      << declined.err;
  std::set<std::string> writers;
  const std::vector<uint64_t> first = Sorted(GoodSerials(folder, &writers));
  ASSERT_EQ(first.size(), 12u);
  EXPECT_INVARIANT_EQ(std::adjacent_find(first.begin(), first.end()), first.end()) << "a serial was programmed twice";
  EXPECT_EQ(writers.count(kAskingWriter), 0u) << "the site that was not updated programmed a chip";

  const CommandResult allowed =
      RunTesvarCmd(folder, L"gang --project Lot.wqf --total 12 --firmware-update yes --json", 300s);
  ASSERT_TRUE(allowed.finished);
  EXPECT_EQ(allowed.exitCode, 0u) << allowed.err;
  // The serial number the paused site had claimed is its first chip now:
  // the two lots together leave no gap.
  writers.clear();
  EXPECT_INVARIANT_EQ(Sorted(GoodSerials(folder, &writers)), Consecutive(5000, 24));
  EXPECT_EQ(writers.count(kAskingWriter), 1u);
}

// A gang of every writer takes in a writer plugged in while it runs: the
// new site claims from the same serial numbers as the others.
TEST_F(GangTest, AWriterPluggedInDuringTheGangJoinsIt) {
  constexpr char kJoiningWriter[] = "47414e4700000000000000000000000000000012";
  StationFolder folder("gang_join");
  folder.GangBench(3, L"200");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"G1,G2");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"EventClock", L"bench");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Events", L"Plug", L"on:join,plug,G3");
  ASSERT_TRUE(WriteLot(folder));
  const fs::path output = folder.Dir() / L"gang.json";
  const HANDLE gang = StartTesvarCmdWritingTo(folder, L"gang --project Lot.wqf --total 40 --json", output);
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  // G3 comes once the lot has begun.
  ASSERT_TRUE(WaitForChipLog(folder, "chip", 2, 60s)) << FileText(output);
  TriggerSimEvent(folder, L"join");
  ASSERT_EQ(WaitForSingleObject(gang, 300000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(gang, &code);
  const std::string written = FileText(output);
  EXPECT_EQ(code, 0u) << written;
  std::set<std::string> writers;
  EXPECT_INVARIANT_EQ(Sorted(GoodSerials(folder, &writers)), Consecutive(5000, 40));
  EXPECT_EQ(writers.count(kJoiningWriter), 1u) << "the writer plugged in programmed no chip";
  EXPECT_NE(written.find("\"summary\":\"Gang 3(00018)\""), std::string::npos) << written;
}

// Ctrl+C lets every site finish its chip in progress, counted and recorded,
// and the gang exits 130 with the project at the next free serial number.
TEST_F(GangTest, CtrlCLetsEverySiteFinishItsChipAndEndsWith130) {
  StationFolder folder("gang_ctrl_c");
  FourWriterBench(folder, L"100");
  ASSERT_TRUE(WriteLot(folder));
  // A console of its own, shared with its workers, which leave Ctrl+C to it.
  const HANDLE gang = StartTesvarCmd(folder, L"gang --project Lot.wqf", CREATE_NEW_CONSOLE);
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 8; }, 60s));
  ASSERT_TRUE(SendCtrlC(gang));
  ASSERT_EQ(WaitForSingleObject(gang, 60000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(gang, &code);
  EXPECT_EQ(code, 130u);
  const std::vector<uint64_t> good = Sorted(GoodSerials(folder));
  EXPECT_INVARIANT_EQ(good, Consecutive(5000, good.size())) << Difference(good, Consecutive(5000, good.size()));
  EXPECT_INVARIANT_EQ(Profile::Get(L"OKCount"), std::optional<std::wstring>(std::to_wstring(good.size())));
  EXPECT_EQ(folder.ReadProjectValue(L"Lot.wqf", L"SerialNumber"),
            std::optional<std::wstring>(std::to_wstring(5000 + good.size())));
  // No chip was left half done: every smart programming begun has its chip.
  size_t programming = 0;
  for (const LogFields& action : ReadChipLog(folder, "action")) {
    programming += action.at("action") == "ExecuteSmartProgramming" ? 1 : 0;
  }
  EXPECT_EQ(programming, good.size());
}

// A handler's script has no R key: another program asks the running gang to
// let its paused site go on.
TEST_F(GangTest, ResumeSiteLetsThePausedSiteOfARunningGangGoOn) {
  StationFolder folder("gang_resume");
  folder.GangBench(1, L"100");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G1", L"Result", L"0x1A2B");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G1", L"ResultOn", L"1,2,3");
  ASSERT_TRUE(WriteLot(folder));
  const fs::path output = folder.Dir() / L"gang.json";
  const HANDLE gang = StartTesvarCmdWritingTo(folder, L"gang --project Lot.wqf --total 4 --json", output);
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  const auto written = [&] { return FileText(output); };
  const bool paused = WaitFor([&] { return written().find("\"state\":\"paused\"") != std::string::npos; }, 60s);
  const CommandResult unknown = RunTesvarCmd(folder, L"gang --resume-site 0000BEEF");
  const CommandResult resumed = RunTesvarCmd(folder, L"gang --resume-site 47414E4700000000000000000000000000000010");
  const bool ended = WaitForSingleObject(gang, 120000) == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(gang, &code);
  ASSERT_TRUE(paused) << written();
  EXPECT_EQ(unknown.exitCode, 3u) << unknown.err;
  EXPECT_NE(unknown.err.find("No running gang of this station folder has a site of writer 0000BEEF"), std::string::npos)
      << unknown.err;
  EXPECT_EQ(resumed.exitCode, 0u) << resumed.err;
  ASSERT_TRUE(ended) << "the paused site never went on: " << written();
  EXPECT_EQ(code, 1u) << "three chips failed";
  EXPECT_INVARIANT_EQ(Sorted(GoodSerials(folder)), Consecutive(5000, 4));
}

TEST_F(GangTest, BadInputIsRefusedBeforeAnythingIsProgrammed) {
  StationFolder folder("gang_bad_input");
  FourWriterBench(folder, L"0");
  ASSERT_TRUE(WriteLot(folder));
  ASSERT_TRUE(folder.WriteProject(L"Fixed.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=5000",
                                                 L"SnFormat=1", L"AutoIncrement=False", L"VeskPackage=QFN32"}));
  const struct {
    const wchar_t* arguments;
    DWORD exitCode;
    const char* because;
  } cases[] = {
      {L"gang --project Lot.wqf --writers Nobody --total 4", 2, "no attached writer"},
      {L"gang --project Lot.wqf --writers \"Gang 1,00000013,Gang 1\" --total 4", 2, "named twice"},
      {L"gang --project Lot.wqf --count 2 --total 4", 2, "exclude each other"},
      {L"gang --project Lot.wqf --total 0", 2, "--total must be"},
      {L"gang --project Fixed.wqf --total 4", 2, "auto-increment"},
  };
  for (const auto& c : cases) {
    const CommandResult run = RunTesvarCmd(folder, c.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.because), std::string::npos) << run.err;
  }
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"off");
  const CommandResult off = RunTesvarCmd(folder, L"gang --project Lot.wqf --total 4");
  EXPECT_EQ(off.exitCode, 2u) << off.err;
  EXPECT_NE(off.err.find("Records=on"), std::string::npos) << off.err;
  EXPECT_TRUE(ReadChipLog(folder, "chip").empty());
  EXPECT_EQ(Profile::Get(L"OKCount"), std::nullopt);
}

}  // namespace
}  // namespace tesvar::e2e
