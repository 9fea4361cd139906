// The line's serial numbers handed out by the server: never the same one to
// two stations, whatever the timing, and a station's open claim back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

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

TEST(SerialClaims, ThreeStationsAtOnceGetDistinctConsecutiveSerials) {
  const std::string db = FreshDatabase("tesvar_t_claims");
  constexpr int kStations = 3;
  constexpr int kChips = 30;
  constexpr uint64_t kFirst = 5000;
  // Each station its own connection, as separate computers have.
  std::vector<std::unique_ptr<OdbcRecordStore>> stores;
  for (int i = 0; i < kStations; ++i) {
    stores.push_back(OpenStore(db));
    ASSERT_TRUE(stores.back());
  }
  std::vector<std::vector<uint64_t>> claimed(kStations);
  std::vector<std::string> failures(kStations);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStations; ++i) {
    threads.emplace_back([&, i] {
      const StationIdentity station{"LINE-" + std::to_string(i), "C:\\Tesvar"};
      for (int chip = 0; chip < kChips; ++chip) {
        uint64_t serial = 0;
        StoreStatus s = stores[i]->Claim(kCode, kFirst, station, serial);
        if (s.Ok()) s = stores[i]->MarkUsed(kCode, serial, station);
        if (!s.Ok()) {
          failures[i] = s.reason;
          return;
        }
        claimed[i].push_back(serial);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<uint64_t> all;
  for (int i = 0; i < kStations; ++i) {
    EXPECT_EQ(failures[i], "");
    EXPECT_TRUE(std::is_sorted(claimed[i].begin(), claimed[i].end())) << "station " << i;
    all.insert(all.end(), claimed[i].begin(), claimed[i].end());
  }
  std::sort(all.begin(), all.end());
  std::vector<uint64_t> expected(kStations * kChips);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = kFirst + i;
  EXPECT_EQ(all, expected);
}

TEST(SerialClaims, AnOpenClaimReturnsToItsOwnStationOnly) {
  const std::string db = FreshDatabase("tesvar_t_open_claim");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  const StationIdentity a{"LINE-1", "C:\\Tesvar"};
  const StationIdentity sameComputerOtherFolder{"LINE-1", "D:\\Tesvar"};
  const StationIdentity b{"LINE-2", "C:\\Tesvar"};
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
    EXPECT_EQ(serial, step.expected) << step.station->computer << step.station->folder;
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
  const StationIdentity a{"LINE-1", "C:\\Tesvar"};
  const StationIdentity b{"LINE-2", "C:\\Tesvar"};
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode, 10, a, serial).Ok());
  EXPECT_EQ(store->MarkUsed(kCode, serial, b).code, StoreCode::UnknownRecord);
  EXPECT_EQ(store->MarkUsed(kCode, serial + 1, a).code, StoreCode::UnknownRecord);
  ASSERT_TRUE(store->MarkUsed(kCode, serial, a).Ok());
  EXPECT_EQ(OwnerQuery(db, "SELECT state FROM serial_claims WHERE serial = ?", {int64_t{10}}),
            std::vector<std::string>{"used"});
}

// Two live stations of one identity (computers cloned from one image) are
// never one station to the server: the second is refused while the first
// is connected, and takes over once it is gone.
TEST(SerialClaims, ASecondLiveStationOfTheSameIdentityIsRefused) {
  const std::string db = FreshDatabase("tesvar_t_same_identity");
  auto first = OpenStore(db);
  auto second = OpenStore(db);
  ASSERT_TRUE(first && second);
  const StationIdentity station{"LINE-1", "C:\\Tesvar"};
  const StationIdentity otherFolder{"LINE-1", "D:\\Tesvar"};
  uint64_t serial = 0;
  ASSERT_TRUE(first->Claim(kCode, 10, station, serial).Ok());
  EXPECT_EQ(serial, 10u);
  uint64_t refused = 99;
  const StoreStatus status = second->Claim(kCode, 10, station, refused);
  EXPECT_FALSE(status.Ok());
  EXPECT_NE(status.reason.find("another station with this identity (computer LINE-1, folder C:\\Tesvar)"),
            std::string::npos)
      << status.reason;
  EXPECT_EQ(refused, 99u);
  ASSERT_TRUE(second->Claim(kCode, 10, otherFolder, serial).Ok());
  EXPECT_EQ(serial, 11u);
  first.reset();
  // The server lets the lock go when the first one's session has ended,
  // a moment after it disconnected.
  StoreStatus taken = second->Claim(kCode, 10, station, serial);
  for (int wait = 0; !taken.Ok() && wait < 100; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    taken = second->Claim(kCode, 10, station, serial);
  }
  ASSERT_TRUE(taken.Ok()) << taken.reason;
  EXPECT_EQ(serial, 10u);  // the first one's open claim, now this station's
}

}  // namespace
}  // namespace tesvar::records::linemode
