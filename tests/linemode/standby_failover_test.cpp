// A line whose server fails over: its primary stops in the middle of a
// batch, the standby is promoted, and the station goes on with the new
// primary; the old primary started again beside it is refused.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "invariant.h"
#include "records/win/odbc_record_store.h"
#include "server_fixture.h"
#include "standby_pair.h"

namespace tesvar::records::linemode {
namespace {

constexpr uint64_t kCode = 0x0000000000FA1100;
constexpr uint64_t kFirst = 1000;
constexpr int kChips = 12;
constexpr int kFailoverAt = 5;

std::string PortOf(const std::string& connection) { return AttributeOf(connection, "Port"); }

TEST(StandbyFailover, StationGoesOnWithThePromotedStandbyAndRefusesTheOldPrimaryBesideIt) {
  std::unique_ptr<OdbcRecordStore> store;
  StoreStatus status = OdbcRecordStore::Open(PairOwnerConnection(), {}, store);
  ASSERT_TRUE(status.Ok()) << status.reason;
  const StationIdentity station{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};

  std::vector<uint64_t> serials;
  std::thread promoting;
  bool promoted = false;
  // Chips 0 to 4 are claimed and marked on the first primary. From chip 5 on, the same store
  // object has to reach the promoted server by itself, since the test never reopens it.
  for (int chip = 0; chip < kChips; ++chip) {
    if (chip == kFailoverAt) {
      // The halt is complete before the promotion starts, so chip 5 meets a stopped primary.
      // Returning from here is fine because no thread runs yet.
      ASSERT_TRUE(ControlPair("halt-primary"));
      // The claim below runs while no server accepts writes.
      promoting = std::thread([&] { promoted = ControlPair("promote"); });
    }
    uint64_t serial = 0;
    status = store->Claim(kCode, kFirst, station, serial);
    if (status.Ok()) status = store->MarkUsed(kCode, serial, station);
    if (!status.Ok()) {
      // FAIL returns from the test, and destroying a thread that is still joinable would call
      // std::terminate, so the promotion is joined first.
      if (promoting.joinable()) promoting.join();
      FAIL() << "chip " << chip << ": " << status.reason;
    }
    serials.push_back(serial);
  }
  // The other thread writes promoted without a lock, so it may be read only after this join.
  promoting.join();
  ASSERT_TRUE(promoted);

  EXPECT_INVARIANT_EQ(std::set<uint64_t>(serials.begin(), serials.end()).size(), serials.size());
  // The failover must neither skip nor repeat a number: chip 5 gets 1005, chip 11 gets 1011.
  for (int chip = 0; chip < kChips; ++chip) EXPECT_INVARIANT_EQ(serials[chip], kFirst + chip) << "chip " << chip;
  // Asked of the standby alone, so the 12 must include the five claims made before the halt.
  EXPECT_INVARIANT_EQ(OwnerQuery(StandbyOwnerConnection(), "SELECT count(*) FROM serial_claims WHERE state = 'used'"),
                      std::vector<std::string>{std::to_string(kChips)});

  ASSERT_TRUE(ControlPair("resume-primary"));
  std::unique_ptr<OdbcRecordStore> beside;
  status = OdbcRecordStore::Open(PairOwnerConnection(), {}, beside);
  EXPECT_FALSE(status.Ok());
  EXPECT_EQ(beside, nullptr);
  EXPECT_NE(status.reason.find("more than one listed server accepts writes"), std::string::npos) << status.reason;
  EXPECT_NE(status.reason.find("127.0.0.1:" + PortOf(PrimaryOwnerConnection())), std::string::npos) << status.reason;
  EXPECT_NE(status.reason.find("127.0.0.1:" + PortOf(StandbyOwnerConnection())), std::string::npos) << status.reason;
  // The reason names both servers but must not contain the password from the connection string.
  EXPECT_EQ(status.reason.find(AttributeOf(PairOwnerConnection(), "PWD")), std::string::npos) << status.reason;
}

}  // namespace
}  // namespace tesvar::records::linemode
