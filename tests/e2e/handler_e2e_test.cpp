// TesvarCmd handler driven over TCP by a handler's program, on simulated
// gangs of two and four writers: a start repeated after a lost reply, a
// restart, a site failing its chip, a client that drops or misbehaves.
#include <windows.h>

#include <algorithm>
#include <set>

#include "handler_client.h"
#include "invariant.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using Lines = std::vector<std::string>;

bool WriteLot(const StationFolder& folder) {
  return folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=5000", L"SnFormat=1",
                                          L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

// The chips the writers programmed, by serial number as the chip log has it.
std::vector<uint64_t> ProgrammedSerials(const StationFolder& folder) {
  std::vector<uint64_t> serials;
  for (const LogFields& chip : ReadChipLog(folder, "chip")) serials.push_back(std::stoull(chip.at("serial"), nullptr, 16));
  return serials;
}

size_t SmartProgrammings(const StationFolder& folder) {
  size_t count = 0;
  for (const LogFields& action : ReadChipLog(folder, "action")) count += action.at("action") == "ExecuteSmartProgramming";
  return count;
}

bool NoneTwice(std::vector<uint64_t> serials) {
  std::sort(serials.begin(), serials.end());
  return std::adjacent_find(serials.begin(), serials.end()) == serials.end();
}

Lines ResultLines(const Lines& reply) {
  Lines results;
  for (const std::string& line : reply) {
    if (line.rfind("RESULT ", 0) == 0) results.push_back(line);
  }
  std::sort(results.begin(), results.end());
  return results;
}

// A running handler on its own port, ended with its scenario.
class RunningHandler {
 public:
  RunningHandler(StationFolder& folder, uint16_t port, const std::wstring& more = L"")
      : output_(folder.Dir() / (L"handler-" + std::to_wstring(port) + L".txt")),
        process_(StartTesvarCmdWritingTo(folder, L"handler --project Lot.wqf --listen 127.0.0.1:" + std::to_wstring(port) + more,
                                         output_)),
        reaper_{process_} {}
  bool Started() const { return process_ != nullptr; }
  std::string Output() const { return FileText(output_); }
  // Ends with its exit code, or nothing when it does not end in time.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds within) {
    if (WaitForSingleObject(process_, static_cast<DWORD>(within.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  fs::path output_;
  HANDLE process_;
  Reaper reaper_;
};

// Connects and waits until every site is ready for a start.
::testing::AssertionResult ConnectWhenReady(HandlerClient& client, uint16_t port, size_t sites) {
  if (!client.Connect(port, 60s)) return ::testing::AssertionFailure() << "the port never listened";
  const Lines hello = client.Ask("HELLO", "TESVAR");
  if (hello.size() != 1 || hello[0].rfind("TESVAR ", 0) != 0 ||
      hello[0].substr(hello[0].size() - 8) != " SITES " + std::to_string(sites)) {
    return ::testing::AssertionFailure() << "HELLO: " << (hello.empty() ? "" : hello.back());
  }
  Lines listed;
  const bool ready = WaitFor(
      [&] {
        listed = client.Ask("SITES", "END");
        return listed.size() == sites + 1 &&
               std::all_of(listed.begin(), listed.end() - 1,
                           [](const std::string& l) { return l.size() > 6 && l.substr(l.size() - 6) == " ready"; });
      },
      60s);
  if (!ready) return ::testing::AssertionFailure() << "sites never ready: " << (listed.empty() ? "" : listed[0]);
  return ::testing::AssertionSuccess();
}

class HandlerTest : public EnglishStationTest {
 protected:
  // One chip per site per cycle; a repeat programs nothing, before and after
  // the handler is started again; a new cycle programs new chips.
  void RepeatsAndRestarts(int writers, uint16_t port) {
    const size_t sites = static_cast<size_t>(writers);
    StationFolder folder("handler_" + std::to_string(writers));
    folder.GangBench(writers, L"0");
    ASSERT_TRUE(WriteLot(folder));
    Lines c1;
    {
      RunningHandler handler(folder, port);
      ASSERT_TRUE(handler.Started());
      HandlerClient client;
      ASSERT_TRUE(ConnectWhenReady(client, port, sites)) << handler.Output();
      c1 = client.Ask("START c1 ALL", "DONE c1");
      ASSERT_EQ(c1.size(), sites + 2) << handler.Output();
      EXPECT_EQ(c1.front(), "ACK c1");
      EXPECT_EQ(c1.back(), "DONE c1 " + std::to_string(sites) + " 0");
      std::set<std::string> siteNumbers;
      for (const std::string& line : ResultLines(c1)) {
        EXPECT_NE(line.find(" OK 50"), std::string::npos) << line;
        siteNumbers.insert(line.substr(10, line.find(' ', 10) - 10));
      }
      EXPECT_EQ(siteNumbers.size(), sites);
      ASSERT_INVARIANT_EQ(ProgrammedSerials(folder).size(), sites);

      // The reply was lost: the same start again programs nothing.
      const Lines again = client.Ask("START c1 ALL", "DONE c1");
      EXPECT_EQ(again.front(), "ACK c1");
      EXPECT_EQ(ResultLines(again), ResultLines(c1));
      EXPECT_EQ(again.back(), c1.back());
      EXPECT_INVARIANT_EQ(ProgrammedSerials(folder).size(), sites);

      const Lines c2 = client.Ask("START c2 ALL", "DONE c2");
      ASSERT_EQ(c2.size(), sites + 2);
      for (const std::string& line : ResultLines(c2)) {
        const std::string serial = line.substr(line.rfind(' ') + 1);
        for (const std::string& old : ResultLines(c1)) EXPECT_NE(old.substr(old.rfind(' ') + 1), serial) << line;
      }
      EXPECT_INVARIANT_EQ(ProgrammedSerials(folder).size(), 2 * sites);
      EXPECT_INVARIANT(NoneTwice(ProgrammedSerials(folder)));

      // A malformed line is refused and the connection goes on.
      const Lines malformed = client.Ask("START c 3 ALL", "ERR");
      ASSERT_EQ(malformed.size(), 1u);
      EXPECT_EQ(malformed[0].rfind("ERR 2 ", 0), 0u) << malformed[0];
      EXPECT_EQ(client.Ask("STATUS", "READY"), Lines{"READY"});

      // One client controls the station: a second one is refused.
      HandlerClient second;
      ASSERT_TRUE(second.Connect(port, 10s));
      const std::optional<std::string> refused = second.ReadLine(10s);
      ASSERT_TRUE(refused.has_value());
      EXPECT_EQ(refused->rfind("ERR 10 ", 0), 0u) << *refused;
      EXPECT_FALSE(second.ReadLine(10s).has_value());
      EXPECT_TRUE(second.Closed());
      EXPECT_EQ(client.Ask("STATUS", "READY"), Lines{"READY"});

      EXPECT_EQ(client.Ask("QUIT", "BYE"), Lines{"BYE"});
      EXPECT_EQ(handler.WaitForExit(60s), std::optional<DWORD>(0u)) << handler.Output();
    }
    // Started again: the records still answer c1, and a repeat programs nothing.
    const uint16_t again = static_cast<uint16_t>(port + 1);
    RunningHandler handler(folder, again);
    HandlerClient client;
    ASSERT_TRUE(ConnectWhenReady(client, again, sites)) << handler.Output();
    const Lines asked = client.Ask("RESULT? c1", "DONE c1");
    EXPECT_EQ(ResultLines(asked), ResultLines(c1));
    EXPECT_EQ(asked.back(), c1.back());
    EXPECT_EQ(ResultLines(client.Ask("START c1 ALL", "DONE c1")), ResultLines(c1));
    EXPECT_EQ(client.Ask("RESULT? c9", "UNKNOWN"), Lines{"UNKNOWN c9"});
    EXPECT_INVARIANT_EQ(ProgrammedSerials(folder).size(), 2 * sites);
    EXPECT_EQ(client.Ask("QUIT", "BYE"), Lines{"BYE"});
    EXPECT_EQ(handler.WaitForExit(60s), std::optional<DWORD>(0u)) << handler.Output();
  }
};

TEST_F(HandlerTest, TwoSitesRepeatedStartsProgramNothingAndSurviveARestart) { RepeatsAndRestarts(2, 18471); }

TEST_F(HandlerTest, FourSitesRepeatedStartsProgramNothingAndSurviveARestart) { RepeatsAndRestarts(4, 18473); }

// A site failing its chip answers FAIL with the writer's error; a client
// that drops mid-cycle leaves it running and the next one reads it; bad
// input is refused and leaves the station as it was.
TEST_F(HandlerTest, FourSitesAFailedChipADroppedClientAndBadInput) {
  constexpr uint16_t kPort = 18477;
  StationFolder folder("handler_bad");
  folder.GangBench(4, L"300");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G3", L"Result", L"0x1A2B");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming@G3", L"ResultOn", L"1");
  ASSERT_TRUE(WriteLot(folder));
  RunningHandler handler(folder, kPort);
  HandlerClient client;
  ASSERT_TRUE(ConnectWhenReady(client, kPort, 4)) << handler.Output();
  ASSERT_EQ(client.Ask("START c1 ALL", "ACK"), Lines{"ACK c1"});
  client.Close();

  ASSERT_TRUE(client.Connect(kPort, 10s));
  Lines c1;
  ASSERT_TRUE(WaitFor(
      [&] {
        c1 = client.Ask("RESULT? c1", "DONE c1");
        return !c1.empty() && c1.back().rfind("DONE c1", 0) == 0;
      },
      60s))
      << (c1.empty() ? handler.Output() : c1.back());
  EXPECT_EQ(c1.back(), "DONE c1 3 1");
  const Lines results = ResultLines(c1);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[2].rfind("RESULT c1 3 FAIL 1a2b", 0), 0u) << results[2];
  EXPECT_INVARIANT_EQ(SmartProgrammings(folder), 4u);
  EXPECT_EQ(ResultLines(client.Ask("START c1 ALL", "DONE c1")), results);
  EXPECT_INVARIANT_EQ(SmartProgrammings(folder), 4u);

  // Bad input: a clear ERR, and the connection goes on.
  const struct {
    std::string bytes;
    const char* err;
  } refusals[] = {
      {std::string("\x16\x03\x01\x00\x05\xff\xfe\n", 8), "ERR 8 "},
      {"START " + std::string(65, 'c') + " ALL\n", "ERR 3 "},
      {"START c\"1 ALL\n", "ERR 3 "},
      {"START c2 5\n", "ERR 5 "},
      {"START c2 1,1\n", "ERR 4 "},
      {"RESUME 3\n", "ERR 14 "},
  };
  for (const auto& r : refusals) {
    ASSERT_TRUE(client.SendBytes(r.bytes));
    const std::optional<std::string> reply = client.ReadLine(30s);
    ASSERT_TRUE(reply.has_value()) << r.bytes;
    EXPECT_EQ(reply->rfind(r.err, 0), 0u) << r.bytes << " -> " << *reply;
  }
  // A start during a cycle: the same cycle is busy, another refused.
  ASSERT_EQ(client.Ask("START c2 1,2", "ACK"), Lines{"ACK c2"});
  EXPECT_EQ(client.Ask("START c2 1,2", "BUSY"), Lines{"BUSY c2"});
  EXPECT_EQ(client.Ask("STATUS", "BUSY"), Lines{"BUSY c2"});
  // c2's results may come before the refusal.
  Lines c2 = client.Ask("START c3 ALL", "ERR");
  ASSERT_FALSE(c2.empty());
  EXPECT_EQ(c2.back().rfind("ERR 6 ", 0), 0u) << c2.back();
  c2.pop_back();
  while (c2.empty() || c2.back().rfind("DONE c2", 0) != 0) {
    const std::optional<std::string> line = client.ReadLine(60s);
    ASSERT_TRUE(line.has_value());
    c2.push_back(*line);
  }
  EXPECT_EQ(ResultLines(c2).size(), 2u);
  EXPECT_EQ(c2.back(), "DONE c2 2 0");
  EXPECT_INVARIANT_EQ(SmartProgrammings(folder), 6u);

  // A line over the limit ends the connection after its ERR.
  ASSERT_TRUE(client.Send("START c4 ALL" + std::string(300, ' ')));
  const std::optional<std::string> tooLong = client.ReadLine(30s);
  ASSERT_TRUE(tooLong.has_value());
  EXPECT_EQ(tooLong->rfind("ERR 7 ", 0), 0u) << *tooLong;
  EXPECT_FALSE(client.ReadLine(10s).has_value());
  EXPECT_TRUE(client.Closed());

  // A client that never reads its replies is cut off; the station goes on.
  ASSERT_TRUE(client.Connect(kPort, 10s));
  for (int i = 0; i < 20000 && client.Send("RESULT? c1"); ++i) {
  }
  client.Close();
  HandlerClient next;
  ASSERT_TRUE(WaitFor(
      [&] {
        return next.Connect(kPort, 1s) && next.Ask("STATUS", "READY", 5s) == Lines{"READY"};
      },
      60s));
  EXPECT_INVARIANT_EQ(SmartProgrammings(folder), 6u);
  EXPECT_INVARIANT(NoneTwice(ProgrammedSerials(folder)));
  EXPECT_EQ(next.Ask("QUIT", "BYE"), Lines{"BYE"});
  EXPECT_EQ(handler.WaitForExit(60s), std::optional<DWORD>(1u)) << "one chip failed\n" << handler.Output();
}

// Operator mode's gate is the gang's: a project other than the one the
// engineer released is refused, no port opens and nothing is programmed.
TEST_F(HandlerTest, OperatorModeRefusesAProjectOtherThanTheReleasedOne) {
  constexpr uint16_t kPort = 18481;
  StationFolder folder("handler_operator");
  folder.GangBench(2, L"0");
  ASSERT_TRUE(WriteLot(folder));
  ASSERT_TRUE(folder.WriteProject(L"Released.wqf", {L"ManufacturerCode=0000000000000777", L"SerialNumber=0000300",
                                                    L"AutoIncrement=True"}));
  folder.SetIniValue(L"Setting.ini", L"Production", L"OperatorMode", L"on");
  ClearMachineScope();
  SetEngineerPassword(folder, "Bench-engineer-7");
  ReleaseProject(folder, L"Released.wqf", "Bench-engineer-7");
  const CommandResult refused =
      RunTesvarCmd(folder, L"handler --project Lot.wqf --listen 127.0.0.1:" + std::to_wstring(kPort), 60s);
  ClearMachineScope();
  EXPECT_EQ(refused.exitCode, 3u) << refused.err;
  EXPECT_NE(refused.err.find("Released.wqf"), std::string::npos) << refused.err;
  HandlerClient client;
  EXPECT_FALSE(client.Connect(kPort, 1s));
  EXPECT_INVARIANT(ProgrammedSerials(folder).empty());
}

}  // namespace
}  // namespace tesvar::e2e
