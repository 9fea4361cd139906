// A station's sessions on the line's server never lock the station out of
// its own identity: a session given up is ended by the next store, whoever
// dropped the one that gave it up, and a session that holds the identity is
// ended when it is provably this computer's own earlier one, otherwise
// named in the refusal and left alone.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/win/line_opener.h"
#include "freezable_relay.h"
#include "invariant.h"
#include "records/session_mark.h"
#include "records/win/odbc_record_store.h"
#include "records/win/station_process.h"
#include "server_fixture.h"

namespace tesvar::records::linemode {
namespace {

constexpr uint64_t kCode = 0x0000000000000078;
const std::string kStationId = "0123456789abcdef0123456789abcdef";
// Process ids are multiples of four, below this.
constexpr uint32_t kNoProcess = 0xFFFFFFF1u;

bool SessionLives(const std::string& db, const std::string& pid) {
  return OwnerQuery(db, "SELECT count(*) FROM pg_stat_activity WHERE pid = ?::integer", {pid}) !=
         std::vector<std::string>{"0"};
}

std::vector<std::string> IdentityHolders(const std::string& db) {
  return OwnerQuery(db,
                    "SELECT pid::text FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 AND granted"
                    " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())");
}

// The relay freezes the connection in the middle of a claim; the store is
// dropped, as the core drops a store after a failure; the opener's next
// store ends the session given up and holds the identity. Its sessions
// carry no mark, so nothing but the given-up sessions can free it.
TEST(StationSessions, ASessionGivenUpByADroppedStoreIsEndedByTheOpenersNextStore) {
  const std::string db = FreshDatabase("tesvar_t_given_up_dropped");
  FreezableRelay relay(static_cast<unsigned short>(std::stoi(AttributeOf(db, "Port"))));
  OdbcStoreOptions options;
  options.callLimitSeconds = 4;
  const core::StoreOpener open =
      LineServerOpener(std::make_shared<const SecretText>(WithAttribute(db, "Port", relay.Port())),
                       StoreStatus::Success(), options);
  const StationIdentity station{"LINE-1", "C:\\Tesvar", kStationId, 1};
  std::unique_ptr<RecordStore> store;
  const StoreStatus opened = open(store);
  ASSERT_TRUE(opened.Ok()) << opened.reason;
  uint64_t serial = 0;
  ASSERT_TRUE(store->Serials()->Claim(kCode, 10, station, serial).Ok());
  ASSERT_TRUE(store->Serials()->MarkUsed(kCode, serial, station).Ok());
  const std::vector<std::string> first = IdentityHolders(db);
  ASSERT_EQ(first.size(), 1u) << ServerSessions(db);

  relay.Freeze();
  serial = 77;
  const StoreStatus frozen = store->Serials()->Claim(kCode, 10, station, serial);
  ASSERT_FALSE(frozen.Ok());
  EXPECT_NE(frozen.reason.find("did not answer within"), std::string::npos) << frozen.reason;
  EXPECT_INVARIANT_EQ(serial, 77u);
  EXPECT_TRUE(SessionLives(db, first[0])) << "the frozen session ended by itself: the test shows nothing";
  store.reset();

  const StoreStatus reopened = open(store);
  ASSERT_TRUE(reopened.Ok()) << reopened.reason;
  const StoreStatus again = store->Serials()->Claim(kCode, 10, station, serial);
  ASSERT_TRUE(again.Ok()) << again.reason << "\n" << ServerSessions(db);
  EXPECT_INVARIANT_EQ(serial, 11u);  // the given-up call's claim, taken back
  ASSERT_TRUE(store->Serials()->MarkUsed(kCode, serial, station).Ok());
  EXPECT_FALSE(SessionLives(db, first[0]));
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims ORDER BY serial"),
                      (std::vector<std::string>{"10 used", "11 used"}));
}

// Another process running on this computer, with its start time.
SessionOwner AnotherRunningProcess() {
  SessionOwner other;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && other.processId == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0) continue;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
      other = SessionOwner{kStationId, entry.th32ProcessID,
                           (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime};
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return other;
}

// A session that holds one identity of the station, marked as `mark` says,
// from this computer's address, as a station's session left behind would.
class HeldIdentity {
 public:
  HeldIdentity(const std::string& db, const StationIdentity& station, const std::string& mark)
      : connection_(std::make_shared<const SecretText>(std::string(db)), odbc::Timeouts{}) {
    const StoreStatus connected = connection_.Connect();
    EXPECT_TRUE(connected.Ok()) << connected.reason;
    if (!connected.Ok()) return;
    SQLSetConnectAttrW(connection_.Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    const std::string key = station.computer + "\n" + station.folder + "\n" + station.stationId + "\n" +
                            std::to_string(station.session);
    odbc::Statement hold(connection_);
    bool found = false;
    const StoreStatus held = hold.ExecuteOneRow("SELECT pg_backend_pid()::text, set_config('application_name', ?, false),"
                                                " pg_advisory_lock(hashtextextended(?, 1416852052))::text",
                                                {mark, key}, "hold the identity", found);
    EXPECT_TRUE(held.Ok() && found) << held.reason;
    if (!found) return;
    pid_ = hold.Text(0);
  }
  const std::string& Pid() const { return pid_; }
  // Still connected, and still answering.
  bool Answers() {
    odbc::Statement probe(connection_);
    bool found = false;
    return probe.ExecuteOneRow("SELECT 1", {}, "probe", found).Ok() && found;
  }

 private:
  odbc::Connection connection_;
  std::string pid_;
};

// Ended only when it is provably this computer's own earlier session: its
// address is this session's (both come from 127.0.0.1 here), it names this
// station id, and the process it names is this one or is gone. Otherwise
// refused, naming where and since when the holder is connected.
TEST(StationSessions, AnIdentityHolderIsEndedOnlyWhenItIsProvablyThisComputersOwnEarlierSession) {
  const std::string db = FreshDatabase("tesvar_t_identity_holder");
  const SessionOwner self = ThisProcessOwner(kStationId);
  const SessionOwner running = AnotherRunningProcess();
  ASSERT_NE(running.processId, 0u) << "no other process to name";
  const struct {
    const char* name;
    std::string mark;
    bool ended;
  } cases[] = {
      {"this process's id with another start: a process before a restart",
       SessionMark({kStationId, self.processId, self.processStart + 1}), true},
      {"a process that runs no more", SessionMark({kStationId, kNoProcess, self.processStart}), true},
      {"this very process, through a connection it lost", SessionMark(self), true},
      {"a process of this station still running here", SessionMark(running), false},
      {"a clone's: another station id", SessionMark({"fedcba9876543210fedcba9876543210", kNoProcess, 1}), false},
      {"no mark", "psql", false},
  };
  OdbcStoreOptions options;
  options.stationId = kStationId;
  std::unique_ptr<OdbcRecordStore> store;
  ASSERT_TRUE(OdbcRecordStore::Open(db, options, store).Ok());
  int folder = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StationIdentity station{"LINE-1", "C:\\Tesvar" + std::to_string(++folder), kStationId, 1};
    HeldIdentity holder(db, station, c.mark);
    ASSERT_FALSE(holder.Pid().empty());
    const std::vector<std::string> since = OwnerQuery(
        db, "SELECT to_char(backend_start, 'YYYY-MM-DD HH24:MI:SS OF') FROM pg_stat_activity WHERE pid = ?::integer",
        {holder.Pid()});
    ASSERT_EQ(since.size(), 1u);
    const std::vector<std::string> claimsBefore = OwnerQuery(db, "SELECT count(*) FROM serial_claims");
    uint64_t serial = 77;
    const StoreStatus claimed = store->Claim(kCode, 10, station, serial);
    if (c.ended) {
      ASSERT_TRUE(claimed.Ok()) << claimed.reason;
      EXPECT_FALSE(SessionLives(db, holder.Pid()));
      EXPECT_FALSE(holder.Answers());
      ASSERT_TRUE(store->MarkUsed(kCode, serial, station).Ok());
      continue;
    }
    EXPECT_FALSE(claimed.Ok());
    EXPECT_INVARIANT_EQ(serial, 77u);
    EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM serial_claims"), claimsBefore);
    EXPECT_NE(claimed.reason.find("another station with this identity (computer LINE-1, folder " + station.folder),
              std::string::npos)
        << claimed.reason;
    EXPECT_NE(claimed.reason.find("is connected to the server from 127.0.0.1 since " + since[0] + " (server session " +
                                  holder.Pid()),
              std::string::npos)
        << claimed.reason;
    EXPECT_TRUE(SessionLives(db, holder.Pid()));
    EXPECT_TRUE(holder.Answers());
  }
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims ORDER BY serial"),
                      (std::vector<std::string>{"10 used", "11 used", "12 used"}));

  // EndOwnEarlierSession=off: even a session of a process that is gone is
  // waited for, as stations always did.
  options.endOwnEarlierSession = false;
  std::unique_ptr<OdbcRecordStore> waiting;
  ASSERT_TRUE(OdbcRecordStore::Open(db, options, waiting).Ok());
  const StationIdentity station{"LINE-1", "C:\\Tesvar-off", kStationId, 1};
  HeldIdentity holder(db, station, SessionMark({kStationId, kNoProcess, self.processStart}));
  ASSERT_FALSE(holder.Pid().empty());
  uint64_t serial = 77;
  EXPECT_FALSE(waiting->Claim(kCode, 10, station, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, 77u);
  EXPECT_TRUE(holder.Answers());
}

}  // namespace
}  // namespace tesvar::records::linemode
