/*
 * Checks how a SQLite record store hands out serial numbers to sites that share one file,
 * including sites in separate processes. Most tests run whole chips through ProgramClaimedChip;
 * others step by hand through Claim, BeginAttempt, and MarkUsed or FinishClaimed. A claim stays
 * open with its site until a good chip or MarkUsed spends it, and meanwhile other sites get later
 * numbers. Claims live in the file, so they outlast the store object that made them. The fixture
 * gives each test its own folder, so counting starts afresh from the first serial passed in.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "claimed_chip.h"
#include "records/sqlite_record_store.h"
#include "records/sqlite_serial_claims.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

constexpr uint64_t kCode = 0x00000000C0FFEE01;
constexpr uint64_t kFirst = 1000;
// 2^28 - 1, the last serial before the count steps to zero.
constexpr uint64_t kMaxSerial = 268435455;

// The two sites differ only in the last character of the last field, so the tests fail if that
// field does not tell sites apart.
const StationIdentity kSiteA{"BENCH-3", "C:\\Tesvar", "", 0, "0123456789ABCDEF0123456789ABCDEF0000000A"};
const StationIdentity kSiteB{"BENCH-3", "C:\\Tesvar", "", 0, "0123456789ABCDEF0123456789ABCDEF0000000B"};

std::vector<uint64_t> Sorted(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class SqliteSerialClaimsTest : public ::testing::Test {
 protected:
  // Each call makes a new store object on the same path, so two calls in one test stand for two
  // sites that have the file open at once.
  std::unique_ptr<RecordStore> Open(bool claims = true) {
    std::unique_ptr<RecordStore> store;
    SqliteStoreOptions options;
    options.serialClaims = claims;
    const StoreStatus status = OpenSqliteRecordStore(path_, options, store);
    EXPECT_TRUE(status.Ok()) << status.reason;
    return store;
  }

  // The status says whether the store took the steps, while ok decides whether the chip passes. A
  // failed chip must therefore still give an Ok status and the serial it used.
  uint64_t Chip(RecordStore& store, const StationIdentity& site, bool ok, uint64_t first = kFirst) {
    uint64_t serial = 0;
    const StoreStatus status = ProgramClaimedChip(store, kCode, first, site, ok, serial);
    EXPECT_TRUE(status.Ok()) << status.reason;
    return serial;
  }

  // The serial numbers of the good chips, in record order.
  std::vector<uint64_t> GoodSerials() {
    // Opened without claims, since reading records needs none. The test's own stores may still be
    // open beside it.
    auto store = Open(false);
    std::vector<uint64_t> serials;
    EXPECT_TRUE(store->ForEachRecord("", [&](const Record& r) {
                       if (r.Result() == RunResult::Ok) serials.push_back(r.attempt.serial);
                       return true;
                     }).Ok());
    return serials;
  }

  TempFolder folder_;
  // Must stay below folder_: members are initialised in the order they are declared, and this one
  // calls folder_.
  const std::string path_ = folder_.File("Production.db");
};

TEST_F(SqliteSerialClaimsTest, OnlyAStoreOpenedForClaimsHandsOutSerials) {
  // Serials() is null unless the options asked for claims, so code that claims must open the store
  // with serialClaims set.
  EXPECT_EQ(Open(false)->Serials(), nullptr);
  EXPECT_NE(Open(true)->Serials(), nullptr);
}

TEST_F(SqliteSerialClaimsTest, SitesGetConsecutiveSerialsAndAFailedChipsSerialStaysWithItsSite) {
  auto a = Open();
  auto b = Open();
  // Site B fails twice on 1001 and gets it back each time, while site A moves on to 1002 without
  // waiting. Only B's good chip spends 1001, so B's next one is 1004, after A took 1003.
  EXPECT_EQ(Chip(*a, kSiteA, true), 1000u);
  EXPECT_EQ(Chip(*b, kSiteB, false), 1001u);
  EXPECT_EQ(Chip(*a, kSiteA, true), 1002u);
  EXPECT_EQ(Chip(*b, kSiteB, false), 1001u);
  EXPECT_EQ(Chip(*b, kSiteB, true), 1001u);
  EXPECT_EQ(Chip(*a, kSiteA, true), 1003u);
  EXPECT_EQ(Chip(*b, kSiteB, true), 1004u);
  // Record order is not serial order: 1001 became good only after 1002 did.
  EXPECT_EQ(GoodSerials(), (std::vector<uint64_t>{1000, 1002, 1001, 1003, 1004}));
}

TEST_F(SqliteSerialClaimsTest, ASiteStoppedMidChipGetsItsClaimBackAndNoOtherSiteDoes) {
  {
    // Leaving this block closes the store with the claim open and the attempt unfinished, as when
    // a site's process stops in the middle of a chip.
    auto a = Open();
    uint64_t serial = 0;
    ASSERT_TRUE(a->Serials()->Claim(kCode, kFirst, kSiteA, serial).Ok());
    RecordId id = 0;
    ASSERT_TRUE(a->BeginAttempt(MakeAttempt(kCode, serial), id).Ok());
  }
  auto b = Open();
  EXPECT_EQ(Chip(*b, kSiteB, true), 1001u);
  auto a = Open();
  uint64_t again = 0;
  ASSERT_TRUE(a->Serials()->Claim(kCode, kFirst, kSiteA, again).Ok());
  EXPECT_EQ(again, 1000u);
  // The attempt without outcome may have programmed it: the site spends it.
  ASSERT_TRUE(a->Serials()->MarkUsed(kCode, again, kSiteA).Ok());
  // 1000 is now spent and 1001 went to site B, so 1002 is the next free number.
  EXPECT_EQ(Chip(*a, kSiteA, true), 1002u);
}

TEST_F(SqliteSerialClaimsTest, OnlyTheClaimingSiteUsesAClaim) {
  auto store = Open();
  uint64_t serial = 0;
  ASSERT_TRUE(store->Serials()->Claim(kCode, kFirst, kSiteA, serial).Ok());
  // Two refusals: the right serial from the wrong site, and the right site with a serial nobody
  // has claimed.
  EXPECT_EQ(store->Serials()->MarkUsed(kCode, serial, kSiteB).code, StoreCode::UnknownRecord);
  EXPECT_EQ(store->Serials()->MarkUsed(kCode, serial + 1, kSiteA).code, StoreCode::UnknownRecord);
  uint64_t still = 0;
  ASSERT_TRUE(store->Serials()->Claim(kCode, kFirst, kSiteA, still).Ok());
  EXPECT_EQ(still, serial) << "a refused use leaves the claim open";
  ASSERT_TRUE(store->Serials()->MarkUsed(kCode, serial, kSiteA).Ok());
  EXPECT_TRUE(store->Serials()->MarkUsed(kCode, serial, kSiteA).Ok()) << "a repeat of a use that went through";
}

TEST_F(SqliteSerialClaimsTest, AnOutcomeThatCannotBeWrittenLeavesTheClaimOpen) {
  auto store = Open();
  uint64_t serial = 0;
  ASSERT_TRUE(store->Serials()->Claim(kCode, kFirst, kSiteA, serial).Ok());
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(kCode, serial), id).Ok());
  // Finishing the attempt here first makes the FinishClaimed below hit a finished record. That
  // call writes the outcome and spends the claim together, so when the outcome is refused the
  // claim must stay open.
  ASSERT_TRUE(store->FinishAttempt(id, FailedOutcome()).Ok());
  EXPECT_EQ(store->Serials()->FinishClaimed(id, OkOutcome(), kCode, serial, kSiteA).code,
            StoreCode::AlreadyFinished);
  uint64_t still = 0;
  ASSERT_TRUE(store->Serials()->Claim(kCode, kFirst, kSiteA, still).Ok());
  EXPECT_EQ(still, serial);
}

TEST_F(SqliteSerialClaimsTest, TheNextClaimedSerialIsReadWithoutClaiming) {
  // Starts with a value so that the first read has to clear it; an untouched result would fail the
  // check.
  std::optional<uint64_t> next = 7;
  auto store = Open(false);
  ASSERT_TRUE(ReadNextClaimedSerial(path_, 1000, kCode, next).Ok());
  EXPECT_FALSE(next.has_value()) << "no claims yet";
  auto claiming = Open();
  Chip(*claiming, kSiteA, true);
  Chip(*claiming, kSiteB, false);
  ASSERT_TRUE(ReadNextClaimedSerial(path_, 1000, kCode, next).Ok());
  // Site A spent 1000. Site B's chip failed, but 1001 is still claimed, so the next new claim
  // would get 1002.
  EXPECT_EQ(next, 1002u);
  ASSERT_TRUE(ReadNextClaimedSerial(path_, 1000, kCode + 1, next).Ok());
  EXPECT_FALSE(next.has_value()) << "another code";
}

TEST_F(SqliteSerialClaimsTest, SerialsStepPastTheLastToZero) {
  auto store = Open();
  EXPECT_EQ(Chip(*store, kSiteA, true, kMaxSerial), kMaxSerial);
  // The first serial passed in is again the maximum, yet the result is 0: once a code has claims,
  // the count goes on from them.
  EXPECT_EQ(Chip(*store, kSiteA, true, kMaxSerial), 0u);
}

TEST_F(SqliteSerialClaimsTest, ProcessesRacingForSerialsNeverShareOneNorLeaveAGap) {
  constexpr int kSites = 4;
  constexpr int kGoodPerSite = 25;
  // The temporary store closes at the end of this statement. A SQLite connection must not be
  // carried across fork, so each child opens its own.
  Open();  // made once, before the race
  std::vector<pid_t> children;
  for (int site = 0; site < kSites; ++site) {
    const pid_t child = fork();
    if (child == 0) {
      std::unique_ptr<RecordStore> store;
      SqliteStoreOptions options;
      options.serialClaims = true;
      // The child leaves through _exit, because returning would run the fixture's destructor and
      // delete the folder while the others still use it. Code 2 means the open failed, 3 that a
      // chip step failed.
      if (!OpenSqliteRecordStore(path_, options, store).Ok()) _exit(2);
      const StationIdentity identity{"BENCH-3", "C:\\Tesvar", "", 0, "SITE" + std::to_string(site)};
      // Counts good chips, not tries: site 0 needs 37 chips for its 25 good ones, with 12 failures
      // between. Each site ends on a good chip, so no open claim is left to make a gap.
      for (int good = 0, chip = 1; good < kGoodPerSite; ++chip) {
        // Site 0 fails every third chip.
        const bool ok = site != 0 || chip % 3 != 0;
        uint64_t serial = 0;
        if (!ProgramClaimedChip(*store, kCode, kFirst, identity, ok, serial).Ok()) _exit(3);
        good += ok ? 1 : 0;
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int exitStatus = -1;
    waitpid(child, &exitStatus, 0);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << exitStatus;
  }
  std::vector<uint64_t> good = GoodSerials();
  // The sites' records interleave, so order says nothing here. Sorted, the 4 * 25 good serials
  // must be 1000 to 1099, each once.
  std::sort(good.begin(), good.end());
  std::vector<uint64_t> expected(kSites * kGoodPerSite);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = kFirst + i;
  EXPECT_EQ(good, expected);
}

TEST_F(SqliteSerialClaimsTest, SitesOpeningTheFileAtOnceWhileOthersWriteAreNeverRefused) {
  Open();
  constexpr int kSites = 8;
  std::vector<pid_t> children;
  for (int site = 0; site < kSites; ++site) {
    const pid_t child = fork();
    if (child == 0) {
      const StationIdentity identity{"BENCH-3", "C:\\Tesvar", "", 0, "SITE" + std::to_string(site)};
      // Each round opens the file anew, as a site's worker starting does.
      for (int round = 0; round < 10; ++round) {
        // With the open inside the loop, 8 sites make 80 opens that compete with each other's
        // writes.
        std::unique_ptr<RecordStore> store;
        SqliteStoreOptions options;
        options.serialClaims = true;
        if (!OpenSqliteRecordStore(path_, options, store).Ok()) _exit(2);
        uint64_t serial = 0;
        if (!ProgramClaimedChip(*store, kCode, kFirst, identity, true, serial).Ok()) _exit(3);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int exitStatus = -1;
    waitpid(child, &exitStatus, 0);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << WEXITSTATUS(exitStatus);
  }
  // 80 good chips must give 1000 to 1079 with no gap or repeat. The lambda reads kSites without
  // capturing it, which works because it is a constexpr constant.
  EXPECT_EQ(Sorted(GoodSerials()), [] {
    std::vector<uint64_t> all(kSites * 10);
    for (size_t i = 0; i < all.size(); ++i) all[i] = kFirst + i;
    return all;
  }());
}

}  // namespace
}  // namespace tesvar::records
