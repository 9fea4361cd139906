// A server that cannot be reached, refuses the login or answers too slowly
// gives a clear reason naming it (without its password) within the timeout;
// a connection that dropped between calls is made again, writing nothing
// twice.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "freezable_relay.h"
#include "invariant.h"
#include "records/connection_string.h"
#include "records/win/odbc_record_store.h"
#include "server_fixture.h"

namespace tesvar::records::linemode {
namespace {

constexpr uint64_t kCode = 0x0000000000000077;

// A socket on 127.0.0.1 that takes connections into its backlog and never
// answers: a server that hangs.
class SilentServer {
 public:
  SilentServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(socket_, 8) != 0) {
      ADD_FAILURE() << "no listening socket: " << WSAGetLastError();
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { Close(); }
  void Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  std::string Port() const { return std::to_string(port_); }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

struct BadCase {
  const char* name;
  std::function<std::string()> connection;
  const char* reasonHas;  // the server's own words
};

TEST(ServerFailures, EachGivesTheServersReasonWithoutItsPasswordInTime) {
  SilentServer silent;
  SilentServer closed;
  closed.Close();  // nothing listens on its port any more
  const BadCase cases[] = {
      {"wrong password", [] { return WithAttribute(OwnerConnection(), "PWD", "not-the-password"); },
       "password authentication failed"},
      {"unknown database", [] { return WithAttribute(OwnerConnection(), "Database", "no_such_line"); },
       "does not exist"},
      {"server down", [&] { return WithAttribute(OwnerConnection(), "Port", closed.Port()); }, "refused"},
      {"server silent", [&] { return WithAttribute(OwnerConnection(), "Port", silent.Port()); }, "timeout"},
      {"no right to create the tables",
       [] {
         FreshDatabase("tesvar_t_no_rights");
         return WithAttribute(StationConnection(), "Database", "tesvar_t_no_rights");
       },
       "permission denied"},
      {"unknown driver", [] { return std::string("Driver={No Such Driver};PWD=x1y2z3;"); }, "No Such Driver"},
  };
  OdbcStoreOptions options;
  options.loginTimeoutSeconds = 2;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string connection = c.connection();
    std::unique_ptr<OdbcRecordStore> store;
    const auto start = std::chrono::steady_clock::now();
    const StoreStatus status = OdbcRecordStore::Open(connection, options, store);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(status.Ok());
    EXPECT_FALSE(store);
    EXPECT_EQ(status.reason.rfind(RedactConnectionString(connection), 0), 0u) << status.reason;
    EXPECT_EQ(status.reason.find("PWD=" + AttributeOf(connection, "PWD")), std::string::npos) << status.reason;
    EXPECT_NE(status.reason.find(c.reasonHas), std::string::npos) << status.reason;
    // Bounded by the login timeout, not hanging.
    EXPECT_LT(took, std::chrono::seconds(30));
  }
}

// Whatever the driver manager and the driver make of a connection string,
// its password is in no reason: not in the connection string quoted back,
// not in the driver manager's own message.
TEST(ServerFailures, NoReasonShowsThePasswordHoweverItIsWritten) {
  const std::string owner = OwnerConnection();
  const std::string password = AttributeOf(owner, "PWD");
  ASSERT_FALSE(password.empty());
  const std::string server = "Server=127.0.0.1;Port=" + AttributeOf(owner, "Port") + ";Database=tesvar_line;";
  const std::string cases[] = {
      "Driver={PostgreSQL Unicode;" + server + "UID=tesvar_line;PWD=" + password + ";",
      "Driver={PostgreSQL Unicode};" + server + "UID=tesvar_line;PWD=\"" + password + ";x\";",
      "Driver={PostgreSQL Unicode};" + server + "UID=nobody;pqopt={password=" + password + "};",
      "Driver={PostgreSQL Unicode};" + server + "UID=nobody;Password={" + password + "}};",
      "DSN=NoSuchLine;UID=nobody;PWD=" + password + ";",
  };
  OdbcStoreOptions options;
  options.loginTimeoutSeconds = 2;
  for (const std::string& connection : cases) {
    std::unique_ptr<OdbcRecordStore> store;
    const StoreStatus status = OdbcRecordStore::Open(connection, options, store);
    EXPECT_FALSE(status.Ok()) << RedactConnectionString(connection);
    EXPECT_EQ(status.reason.find(password), std::string::npos) << RedactConnectionString(connection);
    EXPECT_NE(status.reason.find("***"), std::string::npos) << status.reason;
  }
}

// Another station holds the code's counter: the server's statement timeout
// ends the wait. The call limit is set far beyond it, so that a claim ended
// by the call limit instead, with its connection given up, shows here.
TEST(ServerFailures, AClaimWaitingTooLongStopsWithTheReasonAndClaimsNothing) {
  const std::string db = FreshDatabase("tesvar_t_slow_claim");
  OdbcStoreOptions options;
  options.queryTimeoutSeconds = 2;
  options.callLimitSeconds = 60;
  std::unique_ptr<OdbcRecordStore> store;
  ASSERT_TRUE(OdbcRecordStore::Open(db, options, store).Ok());
  const StationIdentity station{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode, 10, station, serial).Ok());
  ASSERT_TRUE(store->MarkUsed(kCode, serial, station).Ok());

  // Another session holds the code's counter, as a hung station would.
  odbc::Connection holder(std::make_shared<const SecretText>(std::string(db)), odbc::Timeouts{});
  ASSERT_TRUE(holder.Connect().Ok());
  odbc::Statement lock(holder);
  ASSERT_TRUE(lock.Execute("SELECT next_serial FROM serial_counters FOR UPDATE", {}, "lock the counter").Ok());

  serial = 77;
  const auto start = std::chrono::steady_clock::now();
  const StoreStatus waited = store->Claim(kCode, 10, station, serial);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(waited.Ok());
  EXPECT_EQ(serial, 77u);
  EXPECT_EQ(waited.reason.rfind(RedactConnectionString(db) + ": cannot claim a serial number: ", 0), 0u)
      << waited.reason;
  EXPECT_NE(waited.reason.find("canceling statement due to statement timeout"), std::string::npos) << waited.reason;
  EXPECT_NE(waited.reason.find("(57014)"), std::string::npos) << waited.reason;
  EXPECT_EQ(waited.reason.find("did not answer within"), std::string::npos) << waited.reason;
  EXPECT_GE(took, std::chrono::seconds(options.queryTimeoutSeconds));
  EXPECT_LT(took, std::chrono::seconds(options.callLimitSeconds));
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM serial_claims"), std::vector<std::string>{"1"});

  holder.Rollback();
  ASSERT_TRUE(store->Claim(kCode, 10, station, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, 11u);
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM serial_claims"), std::vector<std::string>{"2"});
}

// Ends the store's session on the server, as a restarted server or a broken
// network would, and waits until it is gone.
void DropStoreSessions(const std::string& db) {
  const auto ended = OwnerQuery(db,
                                "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity"
                                " WHERE datname = current_database() AND pid <> pg_backend_pid()");
  ASSERT_EQ(ended.size(), 1u) << "the store's session was not there to end";
}

TEST(ServerFailures, ADroppedConnectionIsMadeAgainAndNothingIsWrittenTwice) {
  const std::string db = FreshDatabase("tesvar_t_dropped");
  std::unique_ptr<OdbcRecordStore> store;
  ASSERT_TRUE(OdbcRecordStore::Open(db, {}, store).Ok());
  const StationIdentity station{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  RecordId id = 0;
  uint64_t serial = 0;
  Attempt attempt;
  attempt.timeUtc = "2024-05-01T08:00:00.000Z";
  attempt.code = kCode;
  const std::function<StoreStatus()> calls[] = {
      [&] { return store->Claim(kCode, 300, station, serial); },
      [&] { return store->BeginAttempt(attempt, id); },
      [&] { return store->FinishAttempt(id, Outcome{true, 0, "", true, 5}); },
      [&] { return store->MarkUsed(kCode, serial, station); },
      [&] {
        std::optional<ProgrammedChip> found;
        StoreStatus s = store->FindProgrammed(kCode, 0, found);
        if (s.Ok() && !found) s = StoreStatus::Failure(StoreCode::UnknownRecord, "the record is not there");
        return s;
      },
      // The dashboard's page, open while the server went away and came back.
      [&] {
        std::vector<SiteLatest> latest;
        StoreStatus s = store->LatestPerSite(latest);
        if (s.Ok() && latest.size() != 1) s = StoreStatus::Failure(StoreCode::UnknownRecord, "no site");
        return s;
      },
      [&] {
        std::vector<SerialTally> tallies;
        StoreStatus s = store->TallySerials(20, tallies);
        if (s.Ok() && (tallies.size() != 1 || tallies[0].used != 1)) {
          s = StoreStatus::Failure(StoreCode::UnknownRecord, "no serial tally");
        }
        return s;
      },
  };
  for (const auto& call : calls) {
    DropStoreSessions(db);
    const StoreStatus status = call();
    ASSERT_TRUE(status.Ok()) << status.reason;
  }
  EXPECT_INVARIANT_EQ(serial, 300u);
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM runs WHERE result = 'ok'"), std::vector<std::string>{"1"});
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM runs"), std::vector<std::string>{"1"});
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims"),
                      std::vector<std::string>{"300 used"});
}

// A server whose answers are not what the station asked for: a serial
// number it could not program, NULL, or no row at all. Each is a store
// failure with the reason, never a number programmed or a row read that
// is not there. The server commits a claim as it answers (no station holds
// the counter across its round trip), so a number it should never have
// handed out stays that station's open claim, refused again at each press.
TEST(ServerFailures, AnswersOutsideTheContractAreStoreFailures) {
  const std::string db = FreshDatabase("tesvar_t_bad_answers");
  std::unique_ptr<OdbcRecordStore> store;
  ASSERT_TRUE(OdbcRecordStore::Open(db, {}, store).Ok());
  const StationIdentity station{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode, 10, station, serial).Ok());
  ASSERT_TRUE(store->MarkUsed(kCode, serial, station).Ok());
  OwnerQuery(db, "ALTER TABLE serial_counters ALTER COLUMN next_serial DROP NOT NULL");
  struct Case {
    const char* counter;
    const char* reasonHas;
  };
  const Case cases[] = {
      {"268435456", "serial number 268435456, outside 0 to 268435455"},
      {"-5", "serial number -5, outside 0 to 268435455"},
      {"9223372036854775807", "outside 0 to 268435455"},
      {"NULL", "the server answered NULL"},
  };
  uint32_t session = station.session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    OwnerQuery(db, (std::string("UPDATE serial_counters SET next_serial = ") + c.counter).c_str());
    StationIdentity another = station;
    another.session = ++session;
    for (int press = 0; press < 2; ++press) {
      serial = 77;
      const StoreStatus status = store->Claim(kCode, 10, another, serial);
      EXPECT_FALSE(status.Ok());
      EXPECT_INVARIANT_EQ(serial, 77u);
      EXPECT_NE(status.reason.find(c.reasonHas), std::string::npos) << status.reason;
    }
  }
  EXPECT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims ORDER BY claimed_utc"),
            (std::vector<std::string>{"10 used", "268435456 open", "-5 open", "9223372036854775807 open"}));
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM runs"), std::vector<std::string>{"0"});

  // An INSERT that returns no row.
  OwnerQuery(db,
             "CREATE FUNCTION swallow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$");
  OwnerQuery(db, "CREATE TRIGGER swallow BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION swallow()");
  Attempt attempt;
  attempt.timeUtc = "2024-05-01T08:00:00.000Z";
  attempt.code = kCode;
  RecordId id = 0;
  const StoreStatus begun = store->BeginAttempt(attempt, id);
  EXPECT_FALSE(begun.Ok());
  EXPECT_NE(begun.reason.find("cannot record the run: the server answered no row"), std::string::npos)
      << begun.reason;
  std::optional<ProgrammedChip> taken;
  EXPECT_FALSE(store->BeginUnlessProgrammed(attempt, id, taken).Ok());
}

// A text of a megabyte from the server is cut, and says so.
TEST(ServerFailures, AHugeTextFromTheServerIsCut) {
  const std::string db = FreshDatabase("tesvar_t_huge_text");
  std::unique_ptr<OdbcRecordStore> store;
  ASSERT_TRUE(OdbcRecordStore::Open(db, {}, store).Ok());
  Attempt attempt;
  attempt.timeUtc = "2024-05-01T08:00:00.000Z";
  attempt.code = kCode;
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(attempt, id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, Outcome{false, 1, "short", false, 1}).Ok());
  OwnerQuery(db, "ALTER TABLE runs DISABLE TRIGGER runs_kept");
  OwnerQuery(db, "UPDATE runs SET message = repeat('x', 1048576)");
  std::vector<Record> records;
  const StoreStatus read = store->ForEachRecord("", [&](const Record& r) {
    records.push_back(r);
    return true;
  });
  ASSERT_TRUE(read.Ok()) << read.reason;
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].outcome);
  EXPECT_EQ(records[0].outcome->message.size(), 64u * 1024 + 6);
  EXPECT_TRUE(records[0].outcome->message.ends_with("x [cut]"));
}

// The connection stops answering in the middle of a claim: the call comes
// back as a store failure while it is still silent (a call that did not
// would hang the test), and the next call connects anew, ends the session
// given up (its claim undone) and claims, so that no serial number is lost
// or handed out twice, without waiting for the old connection to end.
TEST(ServerFailures, AServerThatStopsAnsweringMidStatementDoesNotHoldTheCaller) {
  const std::string db = FreshDatabase("tesvar_t_frozen");
  FreezableRelay relay(static_cast<unsigned short>(std::stoi(AttributeOf(db, "Port"))));
  std::unique_ptr<OdbcRecordStore> store;
  const StoreStatus opened = OdbcRecordStore::Open(WithAttribute(db, "Port", relay.Port()), {}, store);
  ASSERT_TRUE(opened.Ok()) << opened.reason;
  const StationIdentity station{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode, 10, station, serial).Ok());
  ASSERT_TRUE(store->MarkUsed(kCode, serial, station).Ok());

  relay.Freeze();
  serial = 77;
  const auto start = std::chrono::steady_clock::now();
  const StoreStatus frozen = store->Claim(kCode, 10, station, serial);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // A figure for the notes, not a check.
  std::printf("a claim on a server that stopped answering came back after %lld ms\n",
              static_cast<long long>(took.count()));
  EXPECT_FALSE(frozen.Ok());
  EXPECT_NE(frozen.reason.find("cannot claim a serial number: the server did not answer within 10 s"),
            std::string::npos)
      << frozen.reason;
  EXPECT_INVARIANT_EQ(serial, 77u);

  // The given-up session still holds the station's identity and the claim
  // it was making; the next call, on a connection of its own, ends it.
  const StoreStatus again = store->Claim(kCode, 10, station, serial);
  ASSERT_TRUE(again.Ok()) << again.reason;
  EXPECT_INVARIANT_EQ(serial, 11u);
  ASSERT_TRUE(store->MarkUsed(kCode, serial, station).Ok());
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims ORDER BY serial"),
                      (std::vector<std::string>{"10 used", "11 used"}));
}

}  // namespace
}  // namespace tesvar::records::linemode
