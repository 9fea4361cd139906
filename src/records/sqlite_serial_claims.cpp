/*
 * Hands out serial numbers per code from tables in a SQLite file, so that several processes
 * sharing the file never hold the same number. A claim is an open row tied to one station; marking
 * it used closes it, and giving it back moves its number to a table of returns. A new claim takes
 * the station's own open claim first, then the lowest return, then the first free number from the
 * code's counter. Each public claim or finish call runs its steps inside one transaction, and they
 * share one set of statements that must be prepared before the first call.
 */
#include "records/sqlite_serial_claims.h"

#include "project/code_serial.h"
#include "records/free_serial.h"
#include "records/sqlite_connection.h"

namespace tesvar::records {
namespace {

using sqlite::Statement;
using sqlite::StatementUse;

// Outside the records' numbered formats: a file without them is still one
// every station reads, and the first claim adds them.
constexpr const char* kTables =
    "CREATE TABLE IF NOT EXISTS serial_counters ("
    " code TEXT PRIMARY KEY,"
    " next_serial INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS serial_claims ("
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " computer TEXT NOT NULL,"
    " folder TEXT NOT NULL,"
    " site TEXT NOT NULL,"
    " state TEXT NOT NULL CHECK (state IN ('open', 'used')),"
    " claimed_utc TEXT NOT NULL,"
    " used_utc TEXT,"
    " PRIMARY KEY (code, serial));"
    "CREATE UNIQUE INDEX IF NOT EXISTS serial_claims_open"
    " ON serial_claims (code, computer, folder, site) WHERE state = 'open';"
    "CREATE TABLE IF NOT EXISTS serial_returns ("
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " returned_utc TEXT NOT NULL,"
    " PRIMARY KEY (code, serial));";

// Spliced into the two INSERT texts built in Prepare; kUseClaim spells out the same format, so
// both must change together or the claims' times no longer compare as text.
constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";
// An existing counter wins: with next_serial at 250, a claim that passes a first serial of 100
// leaves it at 250. The first serial counts only for a code's first claim.
constexpr const char* kCreateCounter =
    "INSERT INTO serial_counters (code, next_serial) VALUES (?1, ?2) ON CONFLICT (code) DO NOTHING";
constexpr const char* kCounter = "SELECT next_serial FROM serial_counters WHERE code = ?1";
constexpr const char* kStepCounter = "UPDATE serial_counters SET next_serial = ?2 WHERE code = ?1";
// Yields at most one row, because the partial unique index serial_claims_open allows a station a
// single open claim per code.
constexpr const char* kOpenClaim =
    "SELECT serial FROM serial_claims"
    " WHERE code = ?1 AND computer = ?2 AND folder = ?3 AND site = ?4 AND state = 'open'";
// The test for 'open' keeps the first used_utc: a repeated call changes no row, and UseWork tells
// that case apart by the change count.
constexpr const char* kUseClaim =
    "UPDATE serial_claims SET state = 'used', used_utc = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
    " WHERE code = ?1 AND serial = ?2 AND computer = ?3 AND folder = ?4 AND site = ?5 AND state = 'open'";
// Filters by code and serial alone, so that UseWork can compare the holder itself.
constexpr const char* kClaimOf =
    "SELECT state, computer, folder, site FROM serial_claims WHERE code = ?1 AND serial = ?2";
// A record that may have put the serial number into a chip: good, or an
// attempt whose outcome never came.
// A good record moved to an archive file leaves its serial number in
// archived_chips.
constexpr const char* kProgrammed =
    "SELECT 1 FROM runs WHERE code = ?1 AND serial = ?2 AND (result IS NULL OR result = 'ok')"
    " UNION ALL SELECT 1 FROM archived_chips WHERE code = ?1 AND serial = ?2 LIMIT 1";
constexpr const char* kDropOpenClaim =
    "DELETE FROM serial_claims"
    " WHERE code = ?1 AND serial = ?2 AND computer = ?3 AND folder = ?4 AND site = ?5 AND state = 'open'";
// A given-back serial that a record has put into a chip since (the single
// station programs without claims): never handed out, dropped.
constexpr const char* kDropProgrammedReturns =
    "DELETE FROM serial_returns WHERE code = ?1 AND (EXISTS (SELECT 1 FROM runs"
    " WHERE runs.code = serial_returns.code AND runs.serial = serial_returns.serial"
    " AND (runs.result IS NULL OR runs.result = 'ok')) OR EXISTS (SELECT 1 FROM archived_chips a"
    " WHERE a.code = serial_returns.code AND a.serial = serial_returns.serial))";
// An aggregate without GROUP BY gives one row even when the code has no returns; the value is then
// NULL.
constexpr const char* kLowestReturn = "SELECT min(serial) FROM serial_returns WHERE code = ?1";
constexpr const char* kTakeReturn = "DELETE FROM serial_returns WHERE code = ?1 AND serial = ?2";
// The serial numbers from the counter on that a chip may carry or a claim
// holds, ascending, read from the indexes: the counter jumps past what the
// single station programmed without a claim, in one read.
constexpr const char* kTakenFrom =
    "SELECT serial FROM runs WHERE code = ?1 AND serial >= ?2 AND (result IS NULL OR result = 'ok')"
    " UNION SELECT serial FROM serial_claims WHERE code = ?1 AND serial >= ?2"
    " UNION SELECT serial FROM archived_chips WHERE code = ?1 AND serial >= ?2 ORDER BY 1";
// The test for a NULL result makes an outcome write-once: a finished record matches no row and
// keeps what it has.
constexpr const char* kFinish =
    "UPDATE runs SET result = ?2, error = ?3, message = ?4, downloaded = ?5, duration_ms = ?6"
    " WHERE id = ?1 AND result IS NULL";

// Past the highest serial number the counter goes back to 0, so the next search starts from there;
// any lower serial simply gives serial + 1.
uint64_t NextSerial(uint64_t serial) { return serial >= kMaxSerialNumber ? 0 : serial + 1; }

// The statements are members reused by every call and SQLite refuses a BEGIN inside a transaction,
// so calls on one object must not overlap or nest.
class SqliteSerialClaims final : public SerialAuthority {
 public:
  SqliteSerialClaims(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

  // Must succeed before any other method runs. The tables come first, because SQLite cannot
  // prepare a statement on a table that does not exist. The tables runs and archived_chips are not
  // created here, so the file must already have them or preparing fails.
  StoreStatus Prepare() {
    if (const int result = sqlite::Execute(db_, kTables); result != SQLITE_OK) {
      return Failure(result, "cannot set up the serial claims");
    }
    // Both INSERT texts are built at run time and must stay alive until the loop below ends, since
    // the list holds only pointers into them.
    const std::string insertClaim =
        std::string("INSERT INTO serial_claims (code, serial, computer, folder, site, state, claimed_utc)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, 'open', ") + kNow + ")";
    const std::string insertReturn =
        std::string("INSERT INTO serial_returns (code, serial, returned_utc) VALUES (?1, ?2, ") + kNow + ")";
    const std::pair<Statement*, const char*> all[] = {
        {&createCounter_, kCreateCounter}, {&counter_, kCounter},   {&stepCounter_, kStepCounter},
        {&openClaim_, kOpenClaim},         {&useClaim_, kUseClaim}, {&claimOf_, kClaimOf},
        {&finish_, kFinish},               {&insertClaim_, insertClaim.c_str()},
        {&programmed_, kProgrammed},       {&dropOpenClaim_, kDropOpenClaim},
        {&dropProgrammedReturns_, kDropProgrammedReturns}, {&lowestReturn_, kLowestReturn},
        {&takeReturn_, kTakeReturn},       {&takenFrom_, kTakenFrom},
        {&insertReturn_, insertReturn.c_str()},
    };
    for (const auto& [statement, sql] : all) {
      if (const int result = statement->Prepare(db_, sql); result != SQLITE_OK) {
        return Failure(result, "cannot set up the serial claims");
      }
    }
    return StoreStatus::Success();
  }

  // The serial is written before COMMIT, so it counts only when the returned status is ok; after a
  // failed commit the claim behind it is rolled back.
  StoreStatus Claim(uint64_t code, uint64_t firstSerial, const StationIdentity& station, uint64_t& serial) override {
    return InTransaction("cannot claim a serial number", [&] { return ClaimWork(code, firstSerial, station, serial); });
  }

  StoreStatus MarkUsed(uint64_t code, uint64_t serial, const StationIdentity& station) override {
    return InTransaction("cannot mark the serial number used", [&] { return UseWork(code, serial, station); });
  }

  // Outcome and claim change together: when the claim is not this station's, UseWork fails and the
  // outcome just written is rolled back as well.
  StoreStatus FinishClaimed(RecordId id, const Outcome& outcome, uint64_t code, uint64_t serial,
                            const StationIdentity& station) override {
    return InTransaction("cannot record the outcome of the run", [&] {
      StoreStatus s = FinishWork(id, outcome);
      if (s.Ok()) s = UseWork(code, serial, station);
      return s;
    });
  }

  // The outcome must be written first. While the record's result is NULL it counts as possibly
  // programmed, and ReturnWork would keep the claim open because of this very run; once it reads
  // 'failed', the serial number can go back.
  StoreStatus FinishReturned(RecordId id, const Outcome& failed, uint64_t code, uint64_t serial,
                             const StationIdentity& station) override {
    if (failed.ok) {
      return StoreStatus::Failure(StoreCode::UnknownRecord, path_ + ": a good chip's serial number is never given back");
    }
    return InTransaction("cannot record the outcome of the run", [&] {
      StoreStatus s = FinishWork(id, failed);
      if (s.Ok()) s = ReturnWork(code, serial, station);
      return s;
    });
  }

 private:
  // IMMEDIATE takes the file's write lock before the first read, so a claim
  // of another process waits (the busy timeout) and then sees this one.
  template <class Work>
  StoreStatus InTransaction(std::string_view what, Work work) {
    if (const int result = sqlite::Execute(db_, "BEGIN IMMEDIATE"); result != SQLITE_OK) {
      return Failure(result, what);
    }
    StoreStatus status = work();
    // Success from the work means commit, even where it found nothing to do: ReturnWork relies on
    // this to keep the outcome when the serial number stays claimed.
    if (status.Ok()) {
      if (const int result = sqlite::Execute(db_, "COMMIT"); result != SQLITE_OK) status = Failure(result, what);
    }
    // Also covers a COMMIT that failed, for example because the file was busy: the transaction can
    // still be open then and would make the next BEGIN fail. The result of ROLLBACK is ignored so
    // that the first failure is the one reported.
    if (!status.Ok()) sqlite::Execute(db_, "ROLLBACK");
    return status;
  }

  // Runs inside InTransaction only: the separate reads and writes add up to one claim because no
  // other process can write between them.
  StoreStatus ClaimWork(uint64_t code, uint64_t firstSerial, const StationIdentity& station, uint64_t& serial) {
    constexpr std::string_view what = "cannot claim a serial number";
    const std::string codeText = CodeText(code);
    {
      // Makes sure the code has a counter row, which is why the later read of the counter treats a
      // missing row as a failure.
      StatementUse use(createCounter_);
      createCounter_.Bind(1, codeText);
      createCounter_.Bind(2, static_cast<int64_t>(firstSerial));
      if (const int result = createCounter_.Step(); result != SQLITE_DONE) return Failure(result, what);
    }
    {
      // A site stopped before its chip was good takes its own claim back.
      StatementUse use(openClaim_);
      BindStation(openClaim_, codeText, station);
      const int result = openClaim_.Step();
      if (result == SQLITE_ROW) {
        serial = static_cast<uint64_t>(openClaim_.Int(0));
        return StoreStatus::Success();
      }
      if (result != SQLITE_DONE) return Failure(result, what);
    }
    std::optional<uint64_t> returned;
    // Returns go before the counter, which they leave alone: with 7 given back and the counter at
    // 12, this claim gets 7 and the counter stays at 12. The insert finds the key free because
    // ReturnWork deleted the old claim row.
    if (StoreStatus s = TakeReturn(codeText, returned); !s.Ok()) return s;
    if (returned) {
      serial = *returned;
      return InsertClaim(codeText, serial, station);
    }
    uint64_t next = 0;
    {
      StatementUse use(counter_);
      counter_.Bind(1, codeText);
      if (const int result = counter_.Step(); result != SQLITE_ROW) return Failure(result, what);
      next = static_cast<uint64_t>(counter_.Int(0));
    }
    // With the counter at 10 and serials 10 and 11 already in good records, the claim gets 12 and
    // the counter moves to 13. Passing next as both start and result works because the start is
    // taken by value.
    if (StoreStatus s = FirstUntaken(codeText, next, next); !s.Ok()) return s;
    if (StoreStatus s = InsertClaim(codeText, next, station); !s.Ok()) return s;
    StatementUse use(stepCounter_);
    stepCounter_.Bind(1, codeText);
    stepCounter_.Bind(2, static_cast<int64_t>(NextSerial(next)));
    if (const int result = stepCounter_.Step(); result != SQLITE_DONE) return Failure(result, what);
    serial = next;
    return StoreStatus::Success();
  }

  // The lowest given-back serial number of the code, taken out of the
  // returns; none when there is none a chip may not carry.
  StoreStatus TakeReturn(const std::string& codeText, std::optional<uint64_t>& serial) {
    constexpr std::string_view what = "cannot claim a serial number";
    serial.reset();
    {
      // Has to run before the lowest return is read; otherwise a number that reached a chip after
      // it was given back could be handed out again.
      StatementUse use(dropProgrammedReturns_);
      dropProgrammedReturns_.Bind(1, codeText);
      if (const int result = dropProgrammedReturns_.Step(); result != SQLITE_DONE) return Failure(result, what);
    }
    {
      StatementUse use(lowestReturn_);
      lowestReturn_.Bind(1, codeText);
      const int result = lowestReturn_.Step();
      // The query always produces a row, so anything else is an error; an empty table shows up as
      // NULL in the next check.
      if (result != SQLITE_ROW) return Failure(result, what);
      if (lowestReturn_.IsNull(0)) return StoreStatus::Success();
      serial = static_cast<uint64_t>(lowestReturn_.Int(0));
    }
    // Removing the return and inserting the new claim share the caller's transaction, so a failed
    // insert puts the number back among the returns.
    StatementUse use(takeReturn_);
    takeReturn_.Bind(1, codeText);
    takeReturn_.Bind(2, static_cast<int64_t>(*serial));
    if (const int result = takeReturn_.Step(); result != SQLITE_DONE) return Failure(result, what);
    return StoreStatus::Success();
  }

  // The taken numbers do not include serial_returns. ClaimWork gets here only after TakeReturn
  // found none left for the code, so the search cannot pick a number that is still waiting there.
  StoreStatus FirstUntaken(const std::string& codeText, uint64_t from, uint64_t& serial) {
    const UsedSerialSource taken = [&](uint64_t start, const std::function<bool(uint64_t)>& visit) {
      StatementUse use(takenFrom_);
      takenFrom_.Bind(1, codeText);
      takenFrom_.Bind(2, static_cast<int64_t>(start));
      int result;
      while ((result = takenFrom_.Step()) == SQLITE_ROW) {
        // The visitor returns false once it needs no more rows; stopping early is a success, and
        // the remaining rows are never read.
        if (!visit(static_cast<uint64_t>(takenFrom_.Int(0)))) return StoreStatus::Success();
      }
      return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot claim a serial number");
    };
    StoreStatus status = FindFreeSerial(from, kMaxSerialNumber, taken, serial);
    // Only the reason is replaced, to name the file and the code for the operator; the status code
    // stays for the caller to decide on.
    if (status.code == StoreCode::NoFreeSerial) {
      status.reason = path_ + ": every serial number of code " + codeText + " is programmed or claimed";
    }
    return status;
  }

  // The primary key on code and serial makes a second claim of the same number fail here instead
  // of giving it two holders.
  StoreStatus InsertClaim(const std::string& codeText, uint64_t serial, const StationIdentity& station) {
    StatementUse use(insertClaim_);
    BindClaim(insertClaim_, codeText, serial, station);
    if (const int result = insertClaim_.Step(); result != SQLITE_DONE) return Failure(result, "cannot claim a serial number");
    return StoreStatus::Success();
  }

  // Only this station's open claim goes back, and only while no record may
  // have put its serial number into a chip; otherwise it stays open, and
  // the station's next press passes it over as it always has.
  StoreStatus ReturnWork(uint64_t code, uint64_t serial, const StationIdentity& station) {
    constexpr std::string_view what = "cannot give the serial number back";
    const std::string codeText = CodeText(code);
    {
      StatementUse use(programmed_);
      programmed_.Bind(1, codeText);
      programmed_.Bind(2, static_cast<int64_t>(serial));
      const int result = programmed_.Step();
      // Reported as success so that FinishReturned still commits the failed outcome; only the
      // return is left out.
      if (result == SQLITE_ROW) return StoreStatus::Success();
      if (result != SQLITE_DONE) return Failure(result, what);
    }
    {
      StatementUse use(dropOpenClaim_);
      BindClaim(dropOpenClaim_, codeText, serial, station);
      if (const int result = dropOpenClaim_.Step(); result != SQLITE_DONE) return Failure(result, what);
      // No deleted row means the number is not openly claimed by this station. Adding it to the
      // returns anyway could hand out a number that another station holds or has used.
      if (sqlite3_changes(db_) != 1) return StoreStatus::Success();
    }
    StatementUse use(insertReturn_);
    insertReturn_.Bind(1, codeText);
    insertReturn_.Bind(2, static_cast<int64_t>(serial));
    if (const int result = insertReturn_.Step(); result != SQLITE_DONE) return Failure(result, what);
    return StoreStatus::Success();
  }

  // Repeating the call is harmless: the update matches nothing the second time, and the look at
  // the claim then finds it used by the same station. A claim that is absent or held by another
  // station is refused.
  StoreStatus UseWork(uint64_t code, uint64_t serial, const StationIdentity& station) {
    constexpr std::string_view what = "cannot mark the serial number used";
    const std::string codeText = CodeText(code);
    {
      StatementUse use(useClaim_);
      BindClaim(useClaim_, codeText, serial, station);
      if (const int result = useClaim_.Step(); result != SQLITE_DONE) return Failure(result, what);
      if (sqlite3_changes(db_) == 1) return StoreStatus::Success();
    }
    StatementUse use(claimOf_);
    claimOf_.Bind(1, codeText);
    claimOf_.Bind(2, static_cast<int64_t>(serial));
    const int result = claimOf_.Step();
    if (result != SQLITE_ROW && result != SQLITE_DONE) return Failure(result, what);
    if (result == SQLITE_ROW && claimOf_.Text(0) == "used" && claimOf_.Text(1) == station.computer &&
        claimOf_.Text(2) == station.folder && claimOf_.Text(3) == station.site) {
      return StoreStatus::Success();
    }
    return StoreStatus::Failure(StoreCode::UnknownRecord, path_ + ": serial number " + std::to_string(serial) +
                                                              " of code " + codeText + " is not claimed by this station");
  }

  // An unknown id and a finished record both change no row, so both come back as AlreadyFinished.
  StoreStatus FinishWork(RecordId id, const Outcome& o) {
    StatementUse use(finish_);
    finish_.Bind(1, id);
    finish_.Bind(2, o.ok ? "ok" : "failed");
    finish_.Bind(3, int64_t{o.error});
    finish_.Bind(4, o.message);
    finish_.Bind(5, o.downloaded ? 1 : 0);
    finish_.Bind(6, int64_t{o.durationMs});
    if (const int result = finish_.Step(); result != SQLITE_DONE) {
      return Failure(result, "cannot record the outcome of the run");
    }
    if (sqlite3_changes(db_) == 1) return StoreStatus::Success();
    return StoreStatus::Failure(StoreCode::AlreadyFinished,
                                path_ + ": record " + std::to_string(id) + " is unknown or already has its outcome");
  }

  // A claim's key: code, serial number and the station that holds it.
  static void BindClaim(Statement& s, const std::string& codeText, uint64_t serial, const StationIdentity& station) {
    // The order must match ?1 to ?5 in the claim INSERT, kUseClaim and kDropOpenClaim, which all
    // share this helper.
    s.Bind(1, codeText);
    s.Bind(2, static_cast<int64_t>(serial));
    s.Bind(3, station.computer);
    s.Bind(4, station.folder);
    s.Bind(5, station.site);
  }

  // For kOpenClaim, where the serial number is the answer and not part of the key, so the
  // station's fields sit one slot lower than in BindClaim.
  static void BindStation(Statement& s, const std::string& codeText, const StationIdentity& station) {
    s.Bind(1, codeText);
    s.Bind(2, station.computer);
    s.Bind(3, station.folder);
    s.Bind(4, station.site);
  }

  StoreStatus Failure(int result, std::string_view what) const { return sqlite::Failure(db_, result, path_, what); }

  sqlite3* db_;
  std::string path_;
  Statement createCounter_, counter_, stepCounter_, openClaim_, useClaim_, claimOf_, finish_, insertClaim_;
  Statement programmed_, dropOpenClaim_, dropProgrammedReturns_, lowestReturn_, takeReturn_, takenFrom_, insertReturn_;
};

}  // namespace

// The caller's pointer is replaced only after Prepare succeeded; on failure it keeps what it held.
StoreStatus MakeSqliteSerialClaims(sqlite3* db, const std::string& path, std::unique_ptr<SerialAuthority>& claims) {
  auto made = std::make_unique<SqliteSerialClaims>(db, path);
  if (StoreStatus s = made->Prepare(); !s.Ok()) return s;
  claims = std::move(made);
  return StoreStatus::Success();
}

// Reports the stored counter as it stands, without looking at returns, open claims or numbers
// programmed without a claim, and reserves nothing: another process may claim right after the
// read.
StoreStatus ReadNextClaimedSerial(const std::string& path, int busyTimeoutMs, uint64_t code,
                                  std::optional<uint64_t>& next) {
  next.reset();
  sqlite::Database db;
  if (StoreStatus s = sqlite::OpenDatabase(path, SQLITE_OPEN_READONLY, busyTimeoutMs, db); !s.Ok()) return s;
  Statement counter;
  // The connection is read-only and cannot add the tables, so their presence is checked first;
  // preparing kCounter without the table would be an error and not an empty answer.
  int result = counter.Prepare(db.get(), "SELECT name FROM sqlite_schema WHERE name = 'serial_counters'");
  if (result == SQLITE_OK) result = counter.Step();
  if (result == SQLITE_DONE) return StoreStatus::Success();
  if (result != SQLITE_ROW) return sqlite::Failure(db.get(), result, path, "cannot read the serial claims");
  // Bind and Step follow only a successful prepare; a failed one falls through with its code to
  // the error return below.
  result = counter.Prepare(db.get(), kCounter);
  if (result == SQLITE_OK) {
    counter.Bind(1, CodeText(code));
    result = counter.Step();
  }
  // A table without a row for this code ends in SQLITE_DONE, which leaves next empty and still
  // counts as success.
  if (result == SQLITE_ROW) next = static_cast<uint64_t>(counter.Int(0));
  if (result != SQLITE_ROW && result != SQLITE_DONE) {
    return sqlite::Failure(db.get(), result, path, "cannot read the serial claims");
  }
  return StoreStatus::Success();
}

}  // namespace tesvar::records
