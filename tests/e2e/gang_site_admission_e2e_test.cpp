// A gang's site worker started by hand, while a real gang holds the bench:
// whatever it is typed, it programs nothing, says why and leaves it on the
// audit trail; the gang beside it programs its lot.
#include <windows.h>

#include <algorithm>

#include "common/win/win_text.h"
#include "invariant.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

// The third of the gang bench's writers, which the gang below leaves free,
// as the simulated writers log it.
constexpr wchar_t kFreeWriter[] = L"47414e4700000000000000000000000000000012";

std::string Narrow(const std::wstring& text) { return wnd::ToCodePage(wnd::FromW(text.c_str()), CP_UTF8); }

bool WriteLot(const StationFolder& folder) {
  return folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=00C0FFEE00C0FFEE", L"SerialNumber=5000", L"SnFormat=1",
                                          L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

size_t ChipsOf(const StationFolder& folder, const std::wstring& writer) {
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  return static_cast<size_t>(std::count_if(chips.begin(), chips.end(), [&](const LogFields& chip) {
    return chip.at("writer") == Narrow(writer);
  }));
}

// A gang of the first two writers, programming while the test runs.
HANDLE StartTwoSiteGang(const StationFolder& folder) {
  return StartTesvarCmd(folder, L"gang --project Lot.wqf --writers 00000010,00000011 --total 30");
}

class GangSiteAdmissionTest : public EnglishStationTest {};

TEST_F(GangSiteAdmissionTest, AWorkerStartedByHandProgramsNothingAndSaysWhyWhileTheGangProgramsItsLot) {
  StationFolder folder("gang_site_by_hand");
  folder.GangBench(4, L"100");
  ASSERT_TRUE(WriteLot(folder));
  const HANDLE gang = StartTwoSiteGang(folder);
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 2; }, 120s));
  const std::string project = Narrow((folder.Dir() / L"Lot.wqf").wstring());
  const struct {
    const char* what;
    std::optional<std::string> input;
  } cases[] = {
      {"the test's own input", std::nullopt},
      {"typed commands", "chip\nchip\nstop\n"},
      {"a hello made up by hand", "hello " + std::string(64, 'a') + " 4 00000000 " + project + "\nchip\nstop\n"},
  };
  for (const auto& c : cases) {
    const CommandResult site =
        RunTesvarCmdWithInput(folder, L"gang-site --project Lot.wqf --writer " + std::wstring(kFreeWriter), c.input);
    ASSERT_TRUE(site.finished) << c.what;
    EXPECT_EQ(site.exitCode, 3u) << c.what << ": " << site.err;
    EXPECT_NE(site.err.find("not started by the running gang"), std::string::npos) << c.what << ": " << site.err;
    EXPECT_EQ(site.out.find("ready"), std::string::npos) << c.what << ": " << site.out;
  }
  ASSERT_EQ(WaitForSingleObject(gang, 180000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(gang, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_INVARIANT_EQ(ChipsOf(folder, kFreeWriter), 0u);
  EXPECT_INVARIANT_EQ(ReadChipLog(folder, "chip").size(), 30u);
  const std::vector<std::string> audit = AuditLinesOf(folder);
  const auto refused = std::count_if(audit.begin(), audit.end(), [](const std::string& line) {
    return line.find("gang_site_refused") != std::string::npos && line.find("not_from_gang") != std::string::npos;
  });
  EXPECT_EQ(refused, 3) << "one refusal per worker started by hand";
}

// The check is what refuses it: off, the same typed commands program a chip
// at the hand-started site, as every worker did before.
TEST_F(GangSiteAdmissionTest, WithTheSiteProofOffAWorkerStartedByHandTakesItsInputsWord) {
  StationFolder folder("gang_site_proof_off");
  folder.GangBench(4, L"100");
  ASSERT_TRUE(WriteLot(folder));
  folder.SetIniValue(L"Setting.ini", L"Production", L"GangSiteProof", L"off");
  const HANDLE gang = StartTwoSiteGang(folder);
  ASSERT_NE(gang, nullptr);
  const Reaper reaper{gang};
  ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 2; }, 120s));
  const CommandResult site = RunTesvarCmdWithInput(
      folder, L"gang-site --project Lot.wqf --writer " + std::wstring(kFreeWriter), std::string("chip\nstop\n"), 120s);
  ASSERT_TRUE(site.finished);
  EXPECT_EQ(site.exitCode, 0u) << site.err;
  EXPECT_EQ(ChipsOf(folder, kFreeWriter), 1u) << site.out;
  ASSERT_EQ(WaitForSingleObject(gang, 180000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace tesvar::e2e
