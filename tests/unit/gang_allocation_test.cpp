#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "claimed_chip.h"
#include "gang/supervisor.h"
#include "invariant.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar::gang {
namespace {

constexpr uint64_t kCode = 0x00000000C0FFEE01;
constexpr uint64_t kFirst = 500;

// A site that programs against the shared records file through a
// connection of its own, as a worker process does.
struct ClaimingSite final : SitePort {
  bool StartChip() override {
    busy = true;
    return true;
  }
  void Finish() override {}
  std::unique_ptr<records::RecordStore> store;
  records::StationIdentity identity;
  bool busy = false;
  int chips = 0;
  std::optional<uint64_t> openClaim;  // the serial of its last chip when that failed
};

// `count` sites of one station, each with its own connection to the file.
void OpenSites(const std::string& path, size_t count, std::vector<std::unique_ptr<ClaimingSite>>& sites,
               std::vector<SitePort*>& ports) {
  for (size_t i = 0; i < count; ++i) {
    auto site = std::make_unique<ClaimingSite>();
    records::SqliteStoreOptions options;
    options.serialClaims = true;
    ASSERT_TRUE(records::OpenSqliteRecordStore(path, options, site->store).Ok());
    site->identity = records::StationIdentity{"BENCH-3", "C:\\Tesvar", "", 0, "WRITER" + std::to_string(i)};
    ports.push_back(site.get());
    sites.push_back(std::move(site));
  }
}

TEST(GangAllocationTest, FailuresAndALostSiteLeaveExactlyTheLotWithNoSerialTwiceAndNoGap) {
  TempFolder folder;
  const std::string path = folder.File("Production.db");
  constexpr size_t kSites = 4;
  constexpr uint32_t kLot = 100;
  std::vector<std::unique_ptr<ClaimingSite>> sites;
  std::vector<SitePort*> ports;
  ASSERT_NO_FATAL_FAILURE(OpenSites(path, kSites, sites, ports));
  Supervisor gang(LotRule{LotKind::Total, kLot, false, 3}, ports);
  for (size_t i = 0; i < kSites; ++i) gang.Ready(i);

  uint64_t lostSerial = 0;

  for (int step = 0; !gang.Finished() && step < 10000; ++step) {
    const size_t i = static_cast<size_t>(step * 7 + step / 5) % kSites;
    ClaimingSite& site = *sites[i];
    if (!site.busy) continue;
    site.busy = false;
    // Site 3 is lost in its eighth chip, with the serial claimed and the attempt begun.
    if (i == 3 && site.chips == 7) {
      ASSERT_TRUE(site.store->Serials()->Claim(kCode, kFirst, site.identity, lostSerial).Ok());
      records::RecordId id = 0;
      ASSERT_TRUE(site.store->BeginAttempt(records::MakeAttempt(kCode, lostSerial), id).Ok());
      gang.Lost(i);
      // Killed: its output closed, so it is known to have ended.
      EXPECT_TRUE(gang.Ended(i));
      continue;
    }
    ++site.chips;
    const bool ok = !(i == 1 && site.chips % 3 == 0);
    uint64_t serial = 0;
    const records::StoreStatus status =
        records::ProgramClaimedChip(*site.store, kCode, kFirst, site.identity, ok, serial);
    ASSERT_TRUE(status.Ok()) << status.reason;
    if (ok) {
      site.openClaim.reset();
    } else {
      site.openClaim = serial;
    }
    gang.ChipDone(i, ChipResult{ok, DecimalText(serial), ok ? 0u : 0x12014u});
  }
  ASSERT_TRUE(gang.Finished());
  EXPECT_EQ(gang.Outcome(), GangOutcome::SiteLost);
  EXPECT_EQ(gang.Good(), kLot);

  std::vector<uint64_t> good;
  ASSERT_TRUE(sites[0]->store->ForEachRecord("", [&](const records::Record& r) {
                                 if (r.Result() == records::RunResult::Ok) good.push_back(r.attempt.serial);
                                 return true;
                               }).Ok());
  std::vector<uint64_t> distinct(good);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct.size(), kLot) << "a serial was programmed twice";
  // No gap: every serial handed out is good, or the lost site's (its chip
  // may be programmed), or still a site's claim for its next chip.
  std::vector<uint64_t> handedOut(distinct);
  handedOut.push_back(lostSerial);
  for (const auto& site : sites) {
    if (site->openClaim) handedOut.push_back(*site->openClaim);
  }
  std::sort(handedOut.begin(), handedOut.end());
  std::vector<uint64_t> consecutive(handedOut.size());
  for (size_t i = 0; i < consecutive.size(); ++i) consecutive[i] = kFirst + i;
  EXPECT_EQ(handedOut, consecutive);
  EXPECT_GT(gang.Failed(), 0u);
}

// Every site fails every third chip and gives its serial number back, and
// no site is lost: the lot is exactly the first kLot serial numbers.
TEST(GangAllocationTest, ReturnedFailuresAtEverySiteLeaveTheLotConsecutive) {
  TempFolder folder;
  const std::string path = folder.File("Production.db");
  constexpr size_t kSites = 4;
  constexpr uint32_t kLot = 120;
  std::vector<std::unique_ptr<ClaimingSite>> sites;
  std::vector<SitePort*> ports;
  ASSERT_NO_FATAL_FAILURE(OpenSites(path, kSites, sites, ports));
  Supervisor gang(LotRule{LotKind::Total, kLot, false, 0}, ports);
  for (size_t i = 0; i < kSites; ++i) gang.Ready(i);
  // Sites claim in turn but finish out of order, so returned serials move between sites.
  for (int step = 0; !gang.Finished() && step < 10000; ++step) {
    const size_t i = static_cast<size_t>(step * 7 + step / 5) % kSites;
    ClaimingSite& site = *sites[i];
    if (!site.busy) continue;
    site.busy = false;
    ++site.chips;
    const bool ok = site.chips % 3 != 0;
    uint64_t serial = 0;
    const records::StoreStatus status = records::ProgramClaimedChip(*site.store, kCode, kFirst, site.identity, ok,
                                                                    serial, records::FailedClaim::Returned);
    ASSERT_TRUE(status.Ok()) << status.reason;
    gang.ChipDone(i, ChipResult{ok, DecimalText(serial), ok ? 0u : 0x12014u});
  }
  ASSERT_TRUE(gang.Finished());
  EXPECT_EQ(gang.Good(), kLot);
  EXPECT_GE(gang.Failed(), kSites);
  std::vector<uint64_t> good;
  ASSERT_TRUE(sites[0]->store->ForEachRecord("", [&](const records::Record& r) {
                                 if (r.Result() == records::RunResult::Ok) good.push_back(r.attempt.serial);
                                 return true;
                               }).Ok());
  std::sort(good.begin(), good.end());
  std::vector<uint64_t> consecutive(kLot);
  for (size_t i = 0; i < consecutive.size(); ++i) consecutive[i] = kFirst + i;
  EXPECT_INVARIANT_EQ(good, consecutive);
}

}  // namespace
}  // namespace tesvar::gang
