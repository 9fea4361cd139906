// The line's serial numbers handed out by the server: never the same one to
// two stations, whatever the timing, and a station's open claim back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "invariant.h"
#include "records/win/odbc_record_store.h"
#include "server_fixture.h"

namespace tesvar::records::linemode {
namespace {

constexpr uint64_t kCode = 0x0000000000ABCDEF;

std::unique_ptr<OdbcRecordStore> OpenStore(const std::string& connection) {
  std::unique_ptr<OdbcRecordStore> store;
  const StoreStatus status = OdbcRecordStore::Open(connection, {}, store);
  EXPECT_TRUE(status.Ok()) << status.reason;
  return store;
}

// Each station its own connection, as separate computers have, claiming and
// using `chips` serial numbers at the same time as the others; every
// station's serial numbers in the order it got them.
std::vector<std::vector<uint64_t>> ClaimAtOnce(const std::string& db, const std::vector<StationIdentity>& stations,
                                               int chips, uint64_t first) {
  std::vector<std::unique_ptr<OdbcRecordStore>> stores;
  for (size_t i = 0; i < stations.size(); ++i) {
    stores.push_back(OpenStore(db));
    if (!stores.back()) return {};
  }
  std::vector<std::vector<uint64_t>> claimed(stations.size());
  std::vector<std::string> failures(stations.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < stations.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int chip = 0; chip < chips; ++chip) {
        uint64_t serial = 0;
        StoreStatus s = stores[i]->Claim(kCode, first, stations[i], serial);
        if (s.Ok()) s = stores[i]->MarkUsed(kCode, serial, stations[i]);
        if (!s.Ok()) {
          failures[i] = s.reason + "\nthe server's sessions then:\n" + ServerSessions(db);
          return;
        }
        claimed[i].push_back(serial);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < stations.size(); ++i) EXPECT_EQ(failures[i], "") << "station " << i;
  return claimed;
}

std::vector<uint64_t> Consecutive(uint64_t first, size_t count) {
  std::vector<uint64_t> serials(count);
  for (size_t i = 0; i < count; ++i) serials[i] = first + i;
  return serials;
}

TEST(SerialClaims, ThreeStationsAtOnceGetDistinctConsecutiveSerials) {
  const std::string db = FreshDatabase("tesvar_t_claims");
  constexpr int kChips = 30;
  constexpr uint64_t kFirst = 5000;
  const std::vector<StationIdentity> stations = {
      {"LINE-0", "C:\\Tesvar", "a0", 1}, {"LINE-1", "C:\\Tesvar", "a1", 1}, {"LINE-2", "C:\\Tesvar", "a2", 1}};
  const std::vector<std::vector<uint64_t>> claimed = ClaimAtOnce(db, stations, kChips, kFirst);
  ASSERT_EQ(claimed.size(), stations.size());
  std::vector<uint64_t> all;
  for (size_t i = 0; i < claimed.size(); ++i) {
    EXPECT_TRUE(std::is_sorted(claimed[i].begin(), claimed[i].end())) << "station " << i;
    all.insert(all.end(), claimed[i].begin(), claimed[i].end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_INVARIANT_EQ(all, Consecutive(kFirst, stations.size() * kChips));
}

// Computers cloned from one image and renamed, or two Windows sessions on
// one computer: the same computer name (cut to 15 characters) and the
// installer's one folder, yet two stations.
TEST(SerialClaims, StationsOfOneComputerNameAndFolderAreTwoByTheirIdOrSession) {
  constexpr int kChips = 30;
  struct Case {
    const char* name;
    StationIdentity first;
    StationIdentity second;
  };
  const Case cases[] = {
      {"two station ids", {"LINE-1", "C:\\Program Files\\Tesvar", "0123456789abcdef0123456789abcdef", 1},
       {"LINE-1", "C:\\Program Files\\Tesvar", "fedcba9876543210fedcba9876543210", 1}},
      {"two sessions", {"LINE-1", "C:\\Program Files\\Tesvar", "0123456789abcdef0123456789abcdef", 1},
       {"LINE-1", "C:\\Program Files\\Tesvar", "0123456789abcdef0123456789abcdef", 2}},
  };
  for (const Case& c : cases) {
    const std::string db = FreshDatabase("tesvar_t_two_of_one_name");
    const std::vector<std::vector<uint64_t>> claimed = ClaimAtOnce(db, {c.first, c.second}, kChips, 1000);
    ASSERT_EQ(claimed.size(), 2u) << c.name;
    std::vector<uint64_t> all = claimed[0];
    all.insert(all.end(), claimed[1].begin(), claimed[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_INVARIANT_EQ(all, Consecutive(1000, 2 * kChips)) << c.name;
    EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(DISTINCT serial) FROM serial_claims WHERE state = 'used'"),
                        std::vector<std::string>{std::to_string(2 * kChips)})
        << c.name;
  }
}

TEST(SerialClaims, AnOpenClaimReturnsToItsOwnStationOnly) {
  const std::string db = FreshDatabase("tesvar_t_open_claim");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  const StationIdentity a{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  const StationIdentity sameComputerOtherFolder{"LINE-1", "D:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  const StationIdentity b{"LINE-2", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  struct Step {
    const StationIdentity* station;
    bool markUsed;
    uint64_t expected;
  };
  // A failed chip (no MarkUsed) keeps its serial for the same station's
  // next press; the others move on.
  const Step steps[] = {
      {&a, false, 268435454}, {&a, false, 268435454}, {&b, true, 268435455},
      {&sameComputerOtherFolder, false, 0}, {&a, true, 268435454}, {&a, true, 1},
      {&sameComputerOtherFolder, true, 0},
  };
  for (const Step& step : steps) {
    uint64_t serial = 99;
    const StoreStatus s = store->Claim(kCode, 268435454, *step.station, serial);
    ASSERT_TRUE(s.Ok()) << s.reason;
    EXPECT_INVARIANT_EQ(serial, step.expected) << step.station->computer << step.station->folder;
    if (step.markUsed) {
      ASSERT_TRUE(store->MarkUsed(kCode, serial, *step.station).Ok());
    }
  }
  // Another code starts from its own first serial.
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode + 1, 42, a, serial).Ok());
  EXPECT_EQ(serial, 42u);
}

TEST(SerialClaims, OnlyTheClaimingStationMarksItsSerialUsed) {
  const std::string db = FreshDatabase("tesvar_t_mark_used");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  const StationIdentity a{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  const StationIdentity b{"LINE-2", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode, 10, a, serial).Ok());
  EXPECT_EQ(store->MarkUsed(kCode, serial, b).code, StoreCode::UnknownRecord);
  EXPECT_EQ(store->MarkUsed(kCode, serial + 1, a).code, StoreCode::UnknownRecord);
  ASSERT_TRUE(store->MarkUsed(kCode, serial, a).Ok());
  EXPECT_EQ(OwnerQuery(db, "SELECT state FROM serial_claims WHERE serial = ?", {int64_t{10}}),
            std::vector<std::string>{"used"});
}

// The sessions holding a station's identity (a session-level advisory lock
// of one key; the format lock is held within a transaction only), at a
// moment when no store is opening.
std::vector<std::string> IdentityHolders(const std::string& db) {
  return OwnerQuery(db,
                    "SELECT pid::text FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 AND granted"
                    " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())");
}

// Whether the server still has the session `pid`, or a lock of it.
bool SessionLives(const std::string& db, const std::string& pid) {
  return OwnerQuery(db,
                    "SELECT (SELECT count(*) FROM pg_stat_activity WHERE pid = ?::integer)"
                    " + (SELECT count(*) FROM pg_locks WHERE pid = ?::integer)",
                    {pid, pid}) != std::vector<std::string>{"0"};
}

// Two live stations of one identity (computers cloned from one image) are
// never one station to the server: the second is refused while the first
// is connected, and takes over once it is gone.
TEST(SerialClaims, ASecondLiveStationOfTheSameIdentityIsRefused) {
  const std::string db = FreshDatabase("tesvar_t_same_identity");
  auto first = OpenStore(db);
  auto second = OpenStore(db);
  ASSERT_TRUE(first && second);
  const StationIdentity station{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  const StationIdentity otherFolder{"LINE-1", "D:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  uint64_t serial = 0;
  ASSERT_TRUE(first->Claim(kCode, 10, station, serial).Ok());
  EXPECT_EQ(serial, 10u);
  const std::vector<std::string> holders = IdentityHolders(db);
  ASSERT_EQ(holders.size(), 1u) << ServerSessions(db);
  const std::string firstSession = holders[0];

  uint64_t refused = 99;
  const StoreStatus status = second->Claim(kCode, 10, station, refused);
  EXPECT_FALSE(status.Ok());
  EXPECT_NE(status.reason.find("another station with this identity (computer LINE-1, folder C:\\Tesvar, station id"),
            std::string::npos)
      << status.reason;
  EXPECT_INVARIANT_EQ(refused, 99u);
  EXPECT_EQ(IdentityHolders(db), holders) << "the refused station took the identity too";
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims"),
                      std::vector<std::string>{"10 open"});
  ASSERT_TRUE(second->Claim(kCode, 10, otherFolder, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, 11u);

  // The server lets the identity go once the first one's session has
  // ended, a moment after it disconnected: no longer than one call of a
  // station may take.
  first.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(OdbcStoreOptions{}.callLimitSeconds);
  bool lives = SessionLives(db, firstSession);
  while (lives && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lives = SessionLives(db, firstSession);
  }
  ASSERT_FALSE(lives) << "the first station's session " << firstSession << " outlived its store:\n"
                      << ServerSessions(db);
  const StoreStatus taken = second->Claim(kCode, 10, station, serial);
  ASSERT_TRUE(taken.Ok()) << taken.reason;
  EXPECT_INVARIANT_EQ(serial, 10u);  // the first one's open claim, now this station's
}

}  // namespace
}  // namespace tesvar::records::linemode
