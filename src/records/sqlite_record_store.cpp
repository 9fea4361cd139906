/*
 * Opens a file of production records, then writes and reads runs, outcomes and audit events
 * through statements prepared on one SQLite connection. OpenSqliteRecordStore checks from the
 * outside in: the path, the file header, write access and, if asked, the pages. After that
 * OpenChecked migrates the schema, sets the journal mode and builds the store. A run is written in
 * two parts: BeginAttempt or BeginUnlessProgrammed inserts a row without an outcome, and
 * FinishAttempt fills the outcome in once. Until then the row counts as a programmed chip, so a
 * station that dies in mid-run leaves its serial number taken.
 */
#include "records/sqlite_record_store.h"
#include "records/record_row.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "project/code_serial.h"
#include "records/chip_tallies.h"
#include "records/free_serial.h"
#include "records/sqlite_connection.h"
#include "records/sqlite_line_tallies.h"
#include "records/sqlite_presence.h"
#include "records/sqlite_run_statements.h"
#include "records/sqlite_schema.h"
#include "records/sqlite_serial_claims.h"
#include "records/store_path.h"

namespace tesvar::records {
namespace {

using sqlite::Database;
using sqlite::Statement;
using sqlite::StatementUse;
using namespace sqlite_sql;

// Statements are prepared once at opening; every call runs in autocommit, so
// each write is its own durable transaction.
class SqliteRecordStore final : public RecordStore {
 public:
  SqliteRecordStore(std::string path, Database db) : path_(std::move(path)), db_(std::move(db)) {}

  // Must succeed before any call that reads or writes records. SQLite compiles a statement against
  // the tables that exist at that moment, so the schema has to be migrated first. A new statement
  // needs its member and its entry in this table.
  StoreStatus Prepare() {
    const std::pair<Statement*, const char*> all[] = {
        {&insert_, kInsert},          {&finish_, kFinish},     {&isFinished_, kIsFinished},
        {&find_, kFindProgrammed},    {&findArchived_, kFindArchived}, {&used_, kUsedSerials}, {&countOk_, kCountOk},
        {&recordsFrom_, kRecordsFrom}, {&addAudit_, kAddAudit}, {&auditFrom_, kAuditFrom},
        {&cycle_, kChipsOfCycle},
    };
    for (const auto& [statement, sql] : all) {
      if (const int result = statement->Prepare(db_.get(), sql); result != SQLITE_OK) {
        return Failure(result, "cannot read the records");
      }
    }
    // The tallies compile statements of their own on the same connection, so they share its fate
    // and its one-thread rule.
    return tallies_.Prepare(db_.get(), path_);
  }

  std::string Location() const override { return path_; }

  std::string OpeningNotice() const override { return notice_; }

  // Builds the notice for the operator. fromVersion stays 0 for a new file and for one already up
  // to date, and then the notice stays empty. A file of format 6 with a copy kept gives "from
  // format 6 to 8; the file as it was is kept as" and the path ending in .format6.bak.
  void Migrated(const sqlite::Migration& done) {
    if (done.fromVersion == 0) return;
    notice_ = path_ + ": the records were brought from format " + std::to_string(done.fromVersion) + " to " +
              std::to_string(sqlite::kSchemaVersion) +
              (done.backup.empty() ? std::string(" in place") : "; the file as it was is kept as " + done.backup);
  }

  // Null unless ClaimSerials has run, which OpenChecked does when serialClaims is set. The store
  // keeps ownership, so the pointer must not be used after the store is gone.
  SerialAuthority* Serials() override { return claims_.get(); }

  StoreStatus ClaimSerials() { return MakeSqliteSerialClaims(db_.get(), path_, claims_); }

  // Held until the store is destroyed; null when the store was opened without stationPresence.
  void KeepPresence(std::unique_ptr<RecordsPresence> presence) { presence_ = std::move(presence); }

  // Inserts the run without its result, so the column stays NULL and means "outcome unknown" to
  // every later query. The parameter numbers follow the column order of kInsert, so a new column
  // has to be added in both places. id is set on success and otherwise left alone.
  StoreStatus BeginAttempt(const Attempt& a, RecordId& id) override {
    StatementUse use(insert_);
    insert_.Bind(1, a.timeUtc);
    insert_.Bind(2, a.computer);
    insert_.Bind(3, a.user);
    insert_.Bind(4, a.version);
    insert_.Bind(5, a.project);
    insert_.Bind(6, a.mcu);
    insert_.Bind(7, a.package);
    insert_.Bind(8, a.writerName);
    insert_.Bind(9, a.writerKind);
    insert_.Bind(10, a.writerPort);
    insert_.Bind(11, a.writerIdentity);
    insert_.Bind(12, CodeText(a.code));
    // SQLite integers are signed 64-bit, so the serial is cast on the way in and cast back in
    // NextFreeSerial.
    insert_.Bind(13, static_cast<int64_t>(a.serial));
    insert_.Bind(14, a.serialText);
    insert_.Bind(15, a.serialFormat);
    insert_.Bind(16, a.stationId);
    insert_.Bind(17, a.fingerprint);
    insert_.Bind(18, a.cycleId);
    insert_.Bind(19, int64_t{a.cycleSite});
    if (const int result = insert_.Step(); result != SQLITE_DONE) return Failure(result, "cannot record the run");
    // The value belongs to this connection, so an insert by another process cannot disturb it. The
    // triggers on runs insert rows too, but SQLite restores the value when a trigger ends.
    id = sqlite3_last_insert_rowid(db_.get());
    return StoreStatus::Success();
  }

  // Looks up and inserts in one transaction. A caller has to test both results: success with taken
  // empty means id is the new record, while success with taken set means the chip was refused and
  // nothing was written.
  StoreStatus BeginUnlessProgrammed(const Attempt& a, RecordId& id, std::optional<ProgrammedChip>& taken) override {
    // IMMEDIATE takes the write lock before the look-up, so another process
    // on the file waits for this commit and then sees the attempt.
    if (const int result = sqlite::Execute(db_.get(), "BEGIN IMMEDIATE"); result != SQLITE_OK) {
      return Failure(result, "cannot start writing");
    }
    // FindProgrammed empties taken first, so a value left over from an earlier call cannot refuse
    // this chip.
    StoreStatus status = FindProgrammed(a.code, a.serial, taken);
    if (status.Ok() && !taken) status = BeginAttempt(a, id);
    if (status.Ok() && !taken) {
      // id is already filled in here, yet it names a stored record only once this commit succeeds.
      if (const int result = sqlite::Execute(db_.get(), "COMMIT"); result != SQLITE_OK) {
        status = Failure(result, "cannot record the run");
      }
    }
    // A refused chip also has to end the transaction, and so does a failed COMMIT, which can leave
    // it open. Otherwise the write lock would stay held and the next BEGIN would fail. The result
    // is ignored so that the caller gets the first failure.
    if (!status.Ok() || taken) sqlite::Execute(db_.get(), "ROLLBACK");
    return status;
  }

  // The update matches a row only while its result is NULL, so an outcome is written once. If
  // nothing matched, a second query tells a finished record from an unknown one.
  StoreStatus FinishAttempt(RecordId id, const Outcome& o) override {
    {
      StatementUse use(finish_);
      finish_.Bind(1, id);
      // The table's CHECK constraint accepts just these two words, and the guard and the tallies
      // compare against them.
      finish_.Bind(2, o.ok ? "ok" : "failed");
      finish_.Bind(3, int64_t{o.error});
      finish_.Bind(4, o.message);
      finish_.Bind(5, o.downloaded ? 1 : 0);
      finish_.Bind(6, int64_t{o.durationMs});
      if (const int result = finish_.Step(); result != SQLITE_DONE) {
        return Failure(result, "cannot record the outcome of the run");
      }
      // sqlite3_changes counts rows changed by the UPDATE itself, not those its triggers change in
      // the tally tables, so 1 means this record was finished.
      if (sqlite3_changes(db_.get()) == 1) return StoreStatus::Success();
    }
    StatementUse use(isFinished_);
    isFinished_.Bind(1, id);
    const int result = isFinished_.Step();
    // The row being there is enough and its value is not read: had the record been unfinished, the
    // update would have changed it.
    if (result == SQLITE_ROW) {
      return StoreStatus::Failure(StoreCode::AlreadyFinished,
                                  path_ + ": record " + std::to_string(id) + " already has its outcome");
    }
    if (result == SQLITE_DONE) {
      return StoreStatus::Failure(StoreCode::UnknownRecord, path_ + ": there is no record " + std::to_string(id));
    }
    return Failure(result, "cannot read the records");
  }

  // Success with found empty means the serial number is free for this code. Failed attempts do not
  // count; among the others the lowest id is reported.
  StoreStatus FindProgrammed(uint64_t code, uint64_t serial, std::optional<ProgrammedChip>& found) override {
    found.reset();
    // A record moved to an archive is older than any the store still holds.
    if (StoreStatus s = FindArchived(code, serial, found); !s.Ok() || found) return s;
    StatementUse use(find_);
    find_.Bind(1, CodeText(code));
    find_.Bind(2, static_cast<int64_t>(serial));
    const int result = find_.Step();
    if (result == SQLITE_DONE) return StoreStatus::Success();
    if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
    // The query lets through NULL or 'ok' alone, so a result that is not null needs no comparison.
    // The empty last field says the record is still in this file, where FindArchived gives the
    // archive's path.
    found = ProgrammedChip{find_.Int(0), find_.Text(1), find_.Text(2),
                           find_.IsNull(3) ? RunResult::Unknown : RunResult::Ok, std::string()};
    return StoreStatus::Success();
  }

  // Gives FindFreeSerial a way to walk the used numbers and lets it pick the gap. The number is
  // found, not reserved: the check that counts is made again in BeginUnlessProgrammed, under the
  // write lock.
  StoreStatus NextFreeSerial(uint64_t code, uint64_t from, uint64_t& serial) override {
    const std::string codeText = CodeText(code);
    // Visits used numbers from start upwards in ascending order. The UNION gives a number once
    // even if both runs and the archive list hold it.
    const UsedSerialSource used = [&](uint64_t start, const std::function<bool(uint64_t)>& visit) {
      StatementUse use(used_);
      used_.Bind(1, codeText);
      used_.Bind(2, static_cast<int64_t>(start));
      int result;
      while ((result = used_.Step()) == SQLITE_ROW) {
        // The visitor has seen enough; stopping early is a success, not an error.
        if (!visit(static_cast<uint64_t>(used_.Int(0)))) return StoreStatus::Success();
      }
      return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot read the records");
    };
    StoreStatus status = FindFreeSerial(from, kMaxSerialNumber, used, serial);
    // Replaces the reason with one that names the file and the code; the status code stays, so
    // callers can still tell a full range from a read failure.
    if (status.code == StoreCode::NoFreeSerial) {
      status.reason = path_ + ": every serial number of code " + codeText + " is already programmed";
    }
    return status;
  }

  // Adds whole quarter-hour tallies to single records counted at both ends. With from 10:07,
  // wholeFrom 10:15, wholeTo 11:15 and to 11:20, it sums the buckets 10:15 to 11:00 and counts the
  // records of 10:07 to 10:15 and of 11:15 to 11:20. The end is exclusive.
  StoreStatus CountOkChips(const std::string& project, const std::string& fromUtc, const std::string& toUtc,
                           uint64_t& count) override {
    const TallySpan span = TallySpanOf(fromUtc, toUtc);
    StatementUse use(countOk_);
    countOk_.Bind(1, project);
    // The numbering is not in order of time: ?2 and ?4 bound the whole buckets, ?3 and ?5 the span
    // asked for.
    countOk_.Bind(2, span.wholeFrom);
    countOk_.Bind(3, span.from);
    countOk_.Bind(4, span.wholeTo);
    countOk_.Bind(5, span.to);
    const int result = countOk_.Step();
    // The query is a sum of totals and yields one row even when no chip matches, so a missing row
    // is a failure, not a zero.
    if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
    count = static_cast<uint64_t>(countOk_.Int(0));
    return StoreStatus::Success();
  }

  // Gives one entry per site in order of site number, taken from the site's latest record, so a
  // repeated attempt hides the earlier one. An empty cycle id matches nothing. After a failure
  // chips may hold the rows read so far.
  StoreStatus ChipsOfCycle(const std::string& cycleId, std::vector<CycleChip>& chips) override {
    chips.clear();
    StatementUse use(cycle_);
    cycle_.Bind(1, cycleId);
    int result;
    while ((result = cycle_.Step()) == SQLITE_ROW) {
      CycleChip chip;
      chip.site = static_cast<uint32_t>(cycle_.Int(0));
      // Null has to be tested before the text, or a run still without an outcome would be reported
      // as Failed.
      chip.result = cycle_.IsNull(1) ? RunResult::Unknown : cycle_.Text(1) == "ok" ? RunResult::Ok : RunResult::Failed;
      chip.serialText = cycle_.Text(2);
      chip.error = static_cast<uint32_t>(cycle_.Int(3));
      chip.message = cycle_.Text(4);
      chips.push_back(std::move(chip));
    }
    return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot read the records");
  }

  // Visits records in order of time, then id. Times are compared as text, so fromUtc must be
  // written in the form the records use. The visitor returns false to stop, and must not start
  // another ForEachRecord on this store, since both would step the same statement.
  StoreStatus ForEachRecord(const std::string& fromUtc, const RecordVisitor& visit) override {
    StatementUse use(recordsFrom_);
    recordsFrom_.Bind(1, fromUtc);
    int result;
    // One Record is refilled for each row, so a visitor has to copy what it wants to keep.
    Record r;
    while ((result = recordsFrom_.Step()) == SQLITE_ROW) {
      ReadRecord(recordsFrom_, r);
      if (!visit(r)) return StoreStatus::Success();
    }
    return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot read the records");
  }

  // An event cannot be corrected afterwards: triggers in the schema abort any update or delete of
  // the audit table.
  StoreStatus AddAuditEvent(const AuditEvent& e) override {
    StatementUse use(addAudit_);
    addAudit_.Bind(1, e.timeUtc);
    addAudit_.Bind(2, e.computer);
    addAudit_.Bind(3, e.user);
    addAudit_.Bind(4, e.folder);
    addAudit_.Bind(5, e.stationId);
    addAudit_.Bind(6, e.engineer ? 1 : 0);
    addAudit_.Bind(7, e.what);
    addAudit_.Bind(8, e.oldValue);
    addAudit_.Bind(9, e.newValue);
    const int result = addAudit_.Step();
    return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot record the change");
  }

  StoreStatus ForEachAuditEvent(const std::string& fromUtc, const AuditVisitor& visit) override {
    StatementUse use(auditFrom_);
    auditFrom_.Bind(1, fromUtc);
    int result;
    AuditEvent e;
    while ((result = auditFrom_.Step()) == SQLITE_ROW) {
      e = AuditEventOf(auditFrom_);
      if (!visit(e)) return StoreStatus::Success();
    }
    return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, "cannot read the audit trail");
  }

  StoreStatus LatestPerSite(std::vector<SiteLatest>& latest) override { return tallies_.LatestPerSite(latest); }

  StoreStatus CountPerSite(const std::vector<std::string>& bounds, bool withUnknown,
                           std::vector<SiteCount>& counts) override {
    return tallies_.CountPerSite(bounds, withUnknown, counts);
  }

  StoreStatus CountFailures(const std::string& fromUtc, const std::string& toUtc,
                            std::vector<FailureTally>& failures) override {
    return tallies_.CountFailures(fromUtc, toUtc, failures);
  }

  StoreStatus TallySerials(size_t listedGaps, std::vector<SerialTally>& serials) override {
    return tallies_.TallySerials(listedGaps, serials);
  }

  StoreStatus LatestFolders(std::vector<StationFolder>& folders) override { return tallies_.LatestFolders(folders); }

  StoreStatus LatestAuditEvents(size_t count, std::vector<AuditEvent>& events) override {
    return tallies_.LatestAuditEvents(count, events);
  }

 private:
  static void ReadRecord(const Statement& s, Record& r) { ReadRecordRow(s, r); }

  // Code and serial are the table's primary key, so there is at most one row. The table has no
  // result column and a hit is reported as Ok. When nothing matches, found is left as it was,
  // which FindProgrammed relies on having emptied.
  StoreStatus FindArchived(uint64_t code, uint64_t serial, std::optional<ProgrammedChip>& found) {
    StatementUse use(findArchived_);
    findArchived_.Bind(1, CodeText(code));
    findArchived_.Bind(2, static_cast<int64_t>(serial));
    const int result = findArchived_.Step();
    if (result == SQLITE_DONE) return StoreStatus::Success();
    if (result != SQLITE_ROW) return Failure(result, "cannot read the records");
    found = ProgrammedChip{findArchived_.Int(0), findArchived_.Text(1), findArchived_.Text(2), RunResult::Ok,
                           findArchived_.Text(3)};
    return StoreStatus::Success();
  }

  StoreStatus Failure(int result, std::string_view what) const {
    return sqlite::Failure(db_.get(), result, path_, what);
  }

  std::string path_;
  std::string notice_;
  // Declared before the statements, claims and tallies that use it. Members are destroyed in
  // reverse order, so these go first and the connection closes after them.
  Database db_;
  Statement insert_, finish_, isFinished_, find_, findArchived_, used_, countOk_, recordsFrom_, addAudit_, auditFrom_,
      cycle_;
  std::unique_ptr<SerialAuthority> claims_;
  SqliteLineTallies tallies_;
  std::unique_ptr<RecordsPresence> presence_;
};

// A path the store may use: an existing file, or a new one in an existing
// folder. `exists` tells which.
StoreStatus CheckPath(const std::string& path, bool& exists) {
  const std::filesystem::path p = PathFromUtf8(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(p, error);
  exists = std::filesystem::exists(status);
  // Just a missing file may go on as a new one. Any other reason for having no status, such as a
  // path that runs through a plain file, is refused with the system's own words.
  if (error && !exists && error != std::errc::no_such_file_or_directory) {
    return StoreStatus::Failure(StoreCode::Unavailable, path + ": " + error.message());
  }
  if (std::filesystem::is_directory(status)) {
    return StoreStatus::Failure(StoreCode::Unavailable, path + ": is a folder, not a file");
  }
  if (exists && !std::filesystem::is_regular_file(status)) {
    return StoreStatus::Failure(StoreCode::Unavailable, path + ": is not a plain file");
  }
  if (!exists) {
    // A bare name such as records.db has an empty parent path, which stands for the current
    // folder.
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
      return StoreStatus::Failure(StoreCode::Unavailable,
                                  path + ": the folder " + PathToUtf8(folder) + " does not exist");
    }
  }
  return StoreStatus::Success();
}

StoreStatus CannotWrite(const std::string& what, int systemError) {
  std::string reason = what;
  if (systemError != 0) reason += ": " + std::generic_category().message(systemError);
  return StoreStatus::Failure(StoreCode::Unavailable, std::move(reason));
}

// SQLite says no more than "unable to open"; opening the file ourselves
// gives the system's reason (read-only, access denied). Opening to append
// changes nothing in an existing file; a new one is created empty, which
// SQLite takes as a new database. SQLite also makes its log files beside the
// file, so the folder must take new files too.
StoreStatus CheckWritable(const std::string& path, bool exists) {
  // A successful call does not clear errno, so an old value could otherwise be reported as the
  // reason. If it is still 0 after a failure, CannotWrite leaves the reason out.
  errno = 0;
  if (!std::ofstream(PathFromUtf8(path), std::ios::binary | std::ios::app)) {
    return CannotWrite(path + (exists ? ": the file cannot be written" : ": the file cannot be created"), errno);
  }
  // Creating the new file has just shown that the folder takes new files.
  if (!exists) return StoreStatus::Success();
  // The unique suffix matters because this open truncates: a fixed name could empty a file that is
  // already there, or clash with another station's probe.
  const std::filesystem::path probe = PathFromUtf8(path + UniqueSuffix() + ".probe");
  errno = 0;
  if (!std::ofstream(probe, std::ios::binary)) {
    return CannotWrite(PathToUtf8(probe.parent_path()) + ": the folder cannot be written", errno);
  }
  // The stream was a temporary of the condition above and is closed by now, so the probe can be
  // removed on Windows too.
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return StoreStatus::Success();
}

// Reads the whole of an existing file of ours without writing to it, so a
// damaged one is refused before anything could change it.
StoreStatus CheckIntact(const std::string& path, int busyTimeoutMs) {
  Database db;
  if (StoreStatus s = sqlite::OpenDatabase(path, SQLITE_OPEN_READONLY, busyTimeoutMs, db); !s.Ok()) return s;
  Statement check;
  // The argument 1 stops the check at the first problem. It answers with one row, either "ok" or
  // the text of that problem.
  int result = check.Prepare(db.get(), "PRAGMA quick_check(1)");
  if (result == SQLITE_OK) result = check.Step();
  // Damage in the pages that hold the format itself stops the check before
  // it starts: the same refusal.
  if ((result & 0xFF) == SQLITE_CORRUPT) {
    return StoreStatus::Failure(StoreCode::Damaged, path + ": the records are damaged (" +
                                                        std::string(sqlite3_errmsg(db.get())) +
                                                        "); the file was left unchanged");
  }
  if (result != SQLITE_ROW) return sqlite::Failure(db.get(), result, path, "cannot read the records");
  if (const std::string verdict = check.Text(0); verdict != "ok") {
    return StoreStatus::Failure(StoreCode::Damaged,
                                path + ": the records are damaged (" + verdict + "); the file was left unchanged");
  }
  return StoreStatus::Success();
}

// Every commit reaches the disk before the call returns.
StoreStatus UseWalWithFullSync(sqlite3* db, const std::string& path, int busyTimeoutMs) {
  // A file already in WAL mode is only asked. Under Wine the question can
  // find another process's lock on the WAL index and is refused at once,
  // without the busy timeout: it is asked again within that time.
  Statement wal;
  // Starts as busy so that the loop asks at least once.
  int result = SQLITE_BUSY;
  // The low byte holds the primary code, so extended ones count as busy too: SQLITE_BUSY_RECOVERY
  // is 261, and 261 & 0xFF is 5, SQLITE_BUSY. With a timeout of 5000 it asks up to 501 times with
  // 500 pauses of 10 ms; with 0 it asks once.
  for (int waited = 0; (result & 0xFF) == SQLITE_BUSY && waited <= busyTimeoutMs; waited += 10) {
    if (waited > 0) sqlite3_sleep(10);
    result = wal.Prepare(db, "PRAGMA journal_mode");
    if (result == SQLITE_OK) result = wal.Step();
  }
  if (result == SQLITE_ROW && wal.Text(0) != "wal") {
    result = wal.Prepare(db, "PRAGMA journal_mode = WAL");
    if (result == SQLITE_OK) result = wal.Step();
  }
  if (result != SQLITE_ROW) return sqlite::Failure(db, result, path, "cannot set up the records");
  // When SQLite cannot switch, it may answer with the mode still in force instead of an error, so
  // the answer itself has to be compared.
  if (const std::string mode = wal.Text(0); mode != "wal") {
    return StoreStatus::Failure(StoreCode::Unavailable,
                                path + ": the records cannot use write-ahead logging here (mode " + mode + ")");
  }
  // WAL mode is remembered in the file, but synchronous belongs to the connection and must be set
  // at each opening.
  if (result = sqlite::Execute(db, "PRAGMA synchronous = FULL"); result != SQLITE_OK) {
    return sqlite::Failure(db, result, path, "cannot set up the records");
  }
  return StoreStatus::Success();
}

StoreStatus OpenChecked(const std::string& path, const SqliteStoreOptions& options,
                        std::unique_ptr<RecordStore>& store) {
  // Taken before the file is opened and held in a local, so any early return below lets it go
  // again.
  std::unique_ptr<RecordsPresence> presence;
  if (options.stationPresence) {
    if (StoreStatus s = HoldStationPresence(path, presence); !s.Ok()) return s;
  }
  Database db;
  // Opened without SQLITE_OPEN_CREATE because CheckWritable has already created a new file.
  if (StoreStatus s = sqlite::OpenDatabase(path, SQLITE_OPEN_READWRITE, options.busyTimeoutMs, db); !s.Ok()) {
    return s;
  }
  // SQLite quietly falls back to reading when it may not write.
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    return StoreStatus::Failure(StoreCode::Unavailable, path + ": the file cannot be written (read-only)");
  }
  sqlite::Migration migration;
  if (StoreStatus s = sqlite::MigrateSchema(db.get(), path, options.backupBeforeMigrating, migration); !s.Ok()) {
    return s;
  }
  // Comes after the migration has ended its transaction, since SQLite cannot switch to WAL inside
  // one.
  if (StoreStatus s = UseWalWithFullSync(db.get(), path, options.busyTimeoutMs); !s.Ok()) return s;

  // From here the store owns the connection and db is empty.
  auto opened = std::make_unique<SqliteRecordStore>(path, std::move(db));
  opened->Migrated(migration);
  if (StoreStatus s = opened->Prepare(); !s.Ok()) return s;
  if (options.serialClaims) {
    if (StoreStatus s = opened->ClaimSerials(); !s.Ok()) return s;
  }
  opened->KeepPresence(std::move(presence));
  // Handed over as the last step, so a caller never receives a store that is half set up.
  store = std::move(opened);
  return StoreStatus::Success();
}

}  // namespace

StoreStatus OpenSqliteRecordStore(const std::string& path, const SqliteStoreOptions& options,
                                  std::unique_ptr<RecordStore>& store) {
  store.reset();
  // Records whether the file was there before CheckWritable creates it; the clean-up at the end
  // depends on that earlier answer.
  bool exists = false;
  if (StoreStatus s = CheckPath(path, exists); !s.Ok()) return s;
  // Comes before CheckWritable and SQLite open the file for writing, so a foreign or newer file is
  // refused untouched.
  if (exists) {
    if (StoreStatus s = sqlite::CheckFileHeader(path); !s.Ok()) return s;
  }
  if (StoreStatus s = CheckWritable(path, exists); !s.Ok()) return s;
  if (exists) {
    std::error_code error;
    // An empty file has no pages to check and is treated as a new database. If the size cannot be
    // read, file_size returns the largest value, so the check still runs and reports the trouble.
    if (options.checkEveryPage && std::filesystem::file_size(PathFromUtf8(path), error) > 0) {
      if (StoreStatus s = CheckIntact(path, options.busyTimeoutMs); !s.Ok()) return s;
    }
  }
  StoreStatus status = OpenChecked(path, options, store);
  // A file that was there before the call is never removed. OpenChecked has returned, so its
  // connection is closed before the removal.
  if (!status.Ok() && !exists) {
    // Leave no empty file behind where the records could not be made.
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(path), ignored);
  }
  return status;
}

}  // namespace tesvar::records
