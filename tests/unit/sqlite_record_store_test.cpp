/*
 * Drives the SQLite record store through its public calls and checks what the caller gets back
 * and, in many tests, what is left on disk. A test opens one or more stores on a path in its own
 * temporary folder, writes runs as an attempt followed by an outcome, and reads them back by
 * iteration or by the look-ups under test. Promises that must hold without the store's own code
 * are tried over a raw SQLite connection or by comparing the file's bytes. A store is closed
 * before a test reads its file to damage it, so that its pages are complete in the main file. Two
 * tests fork, one to give up root and one to race two writers.
 */
#include "records/sqlite_record_store.h"
#include "records/sqlite_inspection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

#include "record_fixtures.h"
#include "records/sqlite_schema.h"
#include "records/store_path.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

constexpr uint64_t kCode = 0x00000000C0FFEE01;
// 2^28 - 1, the last serial number before NextFreeSerial wraps: with this one used up, the next
// free one is 0.
constexpr uint64_t kMaxSerial = 268435455;

// How Run leaves a run. Never writes the attempt and no outcome, as when a station stops midway,
// and such a run reads back as RunResult::Unknown.
enum class Ends { Ok, Failed, Never };

// SQLite keeps this id in the file's header, and the store uses it to tell its own files from
// another program's. The text has no closing semicolon, so a caller that joins more statements to
// it must put one in first.
std::string MarkedAsOurs() { return "PRAGMA application_id = " + std::to_string(sqlite::kApplicationId); }

class SqliteRecordStoreTest : public ::testing::Test {
 protected:
  // A failed opening is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value. The test therefore goes on with whatever is returned, and tests that depend
  // on the opening check the pointer themselves.
  std::unique_ptr<RecordStore> Open(const std::string& path, int busyTimeoutMs = 5000) {
    std::unique_ptr<RecordStore> store;
    const StoreStatus status = OpenSqliteRecordStore(path, SqliteStoreOptions{busyTimeoutMs}, store);
    EXPECT_TRUE(status.Ok()) << status.reason;
    return store;
  }

  // Returns the id that BeginAttempt gave, for tests that look the run up later. Runs written
  // without a time all share the default one, so a test about order or days has to pass its own
  // times.
  RecordId Run(RecordStore& store, uint64_t code, uint64_t serial, Ends ends,
               std::string time = "2024-05-01T08:00:00.000Z") {
    RecordId id = 0;
    EXPECT_TRUE(store.BeginAttempt(MakeAttempt(code, serial, std::move(time)), id).Ok());
    if (ends != Ends::Never) {
      EXPECT_TRUE(store.FinishAttempt(id, ends == Ends::Ok ? OkOutcome() : FailedOutcome()).Ok());
    }
    return id;
  }

  // The visitor returns true each time to be given the next record. An empty start takes in the
  // whole file.
  std::vector<Record> All(RecordStore& store, const std::string& from = "") {
    std::vector<Record> records;
    EXPECT_TRUE(store.ForEachRecord(from, [&](const Record& r) {
                       records.push_back(r);
                       return true;
                     }).Ok());
    return records;
  }

  // Must stay above path_: members are initialised in the order of their declaration, and path_ is
  // built from this folder.
  TempFolder folder_;
  const std::string path_ = folder_.File("Production.db");
};

TEST_F(SqliteRecordStoreTest, KeepsEveryFieldOfAttemptAndOutcomeAcrossReopening) {
  // The values are picked to show a loss on the way to the file and back. The code has its top bit
  // set and so is beyond SQLite's signed 64-bit integers, the error is beyond a signed 32-bit one,
  // and the texts carry Chinese characters, a comma, quotes and line breaks.
  Attempt attempt = MakeAttempt(0xFEDCBA9876543210, 0xABCDEF, "2024-05-01T08:30:12.345Z");
  attempt.serialText = "abcdef";
  attempt.serialFormat = 0;
  attempt.project = "D:\\\u751f\u4ea7\\line, \"A\".wqf";
  const Outcome outcome{false, 0xDEADBEEF, "Line one\r\nline \u4e8c", true, 4321};
  RecordId first = 0;
  RecordId second = 0;
  {
    // This store is closed at the end of the block, so what is compared below was read from the
    // file by a second store and not from anything the first one held.
    auto store = Open(path_);
    ASSERT_TRUE(store->BeginAttempt(attempt, first).Ok());
    ASSERT_TRUE(store->FinishAttempt(first, outcome).Ok());
    ASSERT_TRUE(store->BeginAttempt(MakeAttempt(1, 2, "2024-05-01T09:00:00.000Z"), second).Ok());
  }
  auto store = Open(path_);
  const std::vector<Record> records = All(*store);
  ASSERT_EQ(records.size(), 2u);
  const Record& r = records[0];
  EXPECT_EQ(r.id, first);
  const Attempt& a = r.attempt;
  EXPECT_EQ(a.timeUtc, attempt.timeUtc);
  EXPECT_EQ(a.computer, attempt.computer);
  EXPECT_EQ(a.user, attempt.user);
  EXPECT_EQ(a.version, attempt.version);
  EXPECT_EQ(a.project, attempt.project);
  EXPECT_EQ(a.mcu, attempt.mcu);
  EXPECT_EQ(a.package, attempt.package);
  EXPECT_EQ(a.writerName, attempt.writerName);
  EXPECT_EQ(a.writerKind, attempt.writerKind);
  EXPECT_EQ(a.writerPort, attempt.writerPort);
  EXPECT_EQ(a.writerIdentity, attempt.writerIdentity);
  EXPECT_EQ(a.code, attempt.code);
  EXPECT_EQ(a.serial, attempt.serial);
  EXPECT_EQ(a.serialText, attempt.serialText);
  EXPECT_EQ(a.serialFormat, attempt.serialFormat);
  EXPECT_EQ(a.stationId, attempt.stationId);
  ASSERT_TRUE(r.outcome.has_value());
  EXPECT_FALSE(r.outcome->ok);
  EXPECT_EQ(r.outcome->error, outcome.error);
  EXPECT_EQ(r.outcome->message, outcome.message);
  EXPECT_EQ(r.outcome->downloaded, outcome.downloaded);
  EXPECT_EQ(r.outcome->durationMs, outcome.durationMs);
  EXPECT_EQ(r.Result(), RunResult::Failed);
  EXPECT_EQ(records[1].id, second);
  // The second attempt got no outcome, and reopening must not invent one for it.
  EXPECT_EQ(records[1].Result(), RunResult::Unknown);
}

TEST_F(SqliteRecordStoreTest, AFinishedRecordNeverChanges) {
  auto store = Open(path_);
  const RecordId id = Run(*store, kCode, 5, Ends::Failed);
  // Two different refusals: the first id exists and has its outcome, while the second, 100 higher,
  // was never handed out. The record must still read Failed afterwards, although both calls
  // offered an ok outcome.
  EXPECT_EQ(store->FinishAttempt(id, OkOutcome()).code, StoreCode::AlreadyFinished);
  EXPECT_EQ(store->FinishAttempt(id + 100, OkOutcome()).code, StoreCode::UnknownRecord);
  EXPECT_EQ(All(*store)[0].Result(), RunResult::Failed);

  // Nor does anyone else change or delete one through SQL.
  sqlite3* raw = nullptr;
  // This connection shares nothing with the store but the file, so the refusals below have to come
  // from what the file itself holds and not from checks in the store's code.
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "UPDATE runs SET result = 'ok'", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "DELETE FROM runs", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_EQ(All(*store).size(), 1u);
}

// The audit trail comes back in time order from a day on, and nobody
// changes or deletes an event through SQL.
TEST_F(SqliteRecordStoreTest, AuditEventsAreKeptAsWrittenAndNeverChange) {
  auto store = Open(path_);
  // Written before the earlier event, so that the order read back can only come from the times and
  // not from the order of writing.
  const AuditEvent late{"2024-05-02T08:00:00.000Z", "BENCH-1", "op", "C:\\Station", "id-1", false,
                        "code", "00000000000004D2", "=1+2"};
  const AuditEvent early{"2024-05-01T08:00:00.000Z", "BENCH-1", "eng", "C:\\Station", "id-1", true,
                         "sign_in", "", "ok"};
  ASSERT_TRUE(store->AddAuditEvent(late).Ok());
  ASSERT_TRUE(store->AddAuditEvent(early).Ok());
  std::vector<AuditEvent> seen;
  const auto collect = [&](const AuditEvent& e) {
    seen.push_back(e);
    return true;
  };
  ASSERT_TRUE(store->ForEachAuditEvent("", collect).Ok());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].what, "sign_in");
  EXPECT_TRUE(seen[0].engineer);
  EXPECT_EQ(seen[1].newValue, "=1+2");
  EXPECT_FALSE(seen[1].engineer);
  seen.clear();
  // A bare day sorts before every time of that day, being the beginning of the same text. The
  // event at 08:00 on 2024-05-02 is therefore kept and the one of the day before is left out.
  ASSERT_TRUE(store->ForEachAuditEvent("2024-05-02", collect).Ok());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].oldValue, "00000000000004D2");

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "UPDATE audit_events SET new_value = 'x'", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(raw, "DELETE FROM audit_events", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  // The collector only appends, so the list is emptied before each new reading.
  seen.clear();
  ASSERT_TRUE(store->ForEachAuditEvent("", collect).Ok());
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SqliteRecordStoreTest, GuardCountsOkAndUnfinishedRunsNotFailedOnes) {
  auto store = Open(path_);
  Run(*store, kCode, 10, Ends::Failed);
  const RecordId ok = Run(*store, kCode, 11, Ends::Ok, "2024-05-01T09:00:00.000Z");
  Run(*store, kCode, 11, Ends::Ok, "2024-05-02T09:00:00.000Z");
  const RecordId never = Run(*store, kCode, 12, Ends::Never, "2024-05-01T10:00:00.000Z");
  Run(*store, kCode + 1, 13, Ends::Ok);

  // The result is compared only where a chip is expected. In the rows with no expected id it
  // merely fills the field.
  struct GuardCase {
    uint64_t code;
    uint64_t serial;
    std::optional<RecordId> expected;
    RunResult result;
  };
  // The ids follow from the order of writing in a new file: serial 10 is record 1, the two runs of
  // serial 11 are 2 and 3, serial 12 is 4, and the other code's serial 13 is 5.
  const GuardCase cases[] = {
      {kCode, 10, std::nullopt, RunResult::Unknown},  // only failed
      {kCode, 11, ok, RunResult::Ok},                 // the earliest of two
      {kCode, 12, never, RunResult::Unknown},         // no outcome: may be in a chip
      {kCode, 13, std::nullopt, RunResult::Unknown},  // another code's serial
      {kCode + 1, 13, RecordId{5}, RunResult::Ok},
      {kCode, 14, std::nullopt, RunResult::Unknown},
  };
  for (const GuardCase& c : cases) {
    // Declared inside the loop so that each case starts empty and cannot pass on the chip found by
    // the case before.
    std::optional<ProgrammedChip> found;
    ASSERT_TRUE(store->FindProgrammed(c.code, c.serial, found).Ok());
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.serial;
    if (!found) continue;
    EXPECT_EQ(found->id, *c.expected) << c.serial;
    EXPECT_EQ(found->result, c.result) << c.serial;
    EXPECT_EQ(found->computer, "BENCH-3");
  }
  std::optional<ProgrammedChip> found;
  ASSERT_TRUE(store->FindProgrammed(kCode, 11, found).Ok());
  EXPECT_EQ(found->timeUtc, "2024-05-01T09:00:00.000Z");
}

TEST_F(SqliteRecordStoreTest, GuardComparesNumbersWhateverTheFieldsFormat) {
  auto store = Open(path_);
  Attempt hex = MakeAttempt(kCode, 255);
  // The text is "FF" while the number is 255. The look-up is given only the number, so the chip is
  // found however the operator's field was written, and the next free serial number is 256.
  hex.serialText = "FF";
  hex.serialFormat = 0;
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(hex, id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, OkOutcome()).Ok());
  std::optional<ProgrammedChip> found;
  ASSERT_TRUE(store->FindProgrammed(kCode, 255, found).Ok());
  EXPECT_TRUE(found.has_value());
  uint64_t next = 0;
  ASSERT_TRUE(store->NextFreeSerial(kCode, 255, next).Ok());
  EXPECT_EQ(next, 256u);
}

TEST_F(SqliteRecordStoreTest, NextFreeSerialSkipsProgrammedOnesAndWraps) {
  struct Used {
    uint64_t serial;
    Ends ends;
  };
  struct NextCase {
    std::vector<Used> runs;
    uint64_t from;
    uint64_t expected;
  };
  // The search starts at the given number itself and returns it when it is free. A failed run
  // leaves its number free, and an unfinished one holds it. In the last but one row the search
  // starts at 268435454, finds that one and 268435455 taken, goes on at 0, finds 0 and 1 taken as
  // well, and answers 2.
  const NextCase cases[] = {
      {{}, 100, 100},
      {{{100, Ends::Ok}, {101, Ends::Ok}, {102, Ends::Ok}}, 100, 103},
      {{{100, Ends::Ok}, {102, Ends::Ok}}, 100, 101},
      {{{100, Ends::Ok}, {101, Ends::Failed}}, 100, 101},
      {{{100, Ends::Ok}, {101, Ends::Never}}, 100, 102},
      {{{100, Ends::Ok}, {100, Ends::Ok}, {101, Ends::Ok}}, 100, 102},
      {{{kMaxSerial, Ends::Ok}}, kMaxSerial, 0},
      {{{kMaxSerial - 1, Ends::Ok}, {kMaxSerial, Ends::Never}, {0, Ends::Ok}, {1, Ends::Ok}}, kMaxSerial - 1, 2},
      {{{kMaxSerial, Ends::Ok}, {0, Ends::Ok}, {2, Ends::Ok}}, kMaxSerial, 1},
  };
  auto store = Open(path_);
  int n = 0;
  for (const NextCase& c : cases) {
    // The nine cases use kCode + 1 to kCode + 9, and their decoys kCode + 1001 to kCode + 1009, so
    // no case sees the runs of another. A tenth case needs no change here.
    const uint64_t code = kCode + static_cast<uint64_t>(++n);  // one code per case in one store
    Run(*store, code + 1000, c.from, Ends::Ok);  // another code's run never counts
    for (const Used& u : c.runs) Run(*store, code, u.serial, u.ends);
    uint64_t next = 0;
    ASSERT_TRUE(store->NextFreeSerial(code, c.from, next).Ok()) << "case " << n;
    EXPECT_EQ(next, c.expected) << "case " << n;
  }
}

TEST_F(SqliteRecordStoreTest, CountsTodaysOkChipsOfTheProject) {
  auto store = Open(path_);
  Run(*store, kCode, 1, Ends::Ok, "2024-05-01T23:59:59.999Z");
  Run(*store, kCode, 2, Ends::Ok, "2024-05-02T00:00:00.000Z");
  Run(*store, kCode, 3, Ends::Failed, "2024-05-02T01:00:00.000Z");
  Run(*store, kCode, 4, Ends::Never, "2024-05-02T02:00:00.000Z");
  Run(*store, kCode, 5, Ends::Ok, "2024-05-02T03:00:00.000Z");
  Run(*store, kCode, 6, Ends::Ok, "2024-05-03T00:00:00.000Z");
  Attempt other = MakeAttempt(kCode, 7, "2024-05-02T04:00:00.000Z");
  other.project = "C:\\Projects\\other.wqf";
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(other, id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, OkOutcome()).Ok());

  uint64_t count = 0;
  // The start is included and the end is not. Serial 1 falls a millisecond before the day and
  // serial 6 exactly on its end, 3 failed, 4 has no outcome and 7 belongs to another project. That
  // leaves serials 2, at midnight sharp, and 5.
  ASSERT_TRUE(store->CountOkChips(MakeAttempt(0, 0).project, "2024-05-02", "2024-05-03", count).Ok());
  EXPECT_EQ(count, 2u);
}

TEST_F(SqliteRecordStoreTest, IteratesFromADayInTimeOrder) {
  auto store = Open(path_);
  // Written out of order, 3, 1, 2, so that the order read back shows the sorting. Serial 2 lies
  // exactly at the start of the day asked for and must be included.
  Run(*store, kCode, 3, Ends::Ok, "2024-05-03T00:00:00.000Z");
  Run(*store, kCode, 1, Ends::Ok, "2024-05-01T12:00:00.000Z");
  Run(*store, kCode, 2, Ends::Ok, "2024-05-02T00:00:00.000Z");
  std::vector<uint64_t> serials;
  for (const Record& r : All(*store, "2024-05-02")) serials.push_back(r.attempt.serial);
  EXPECT_EQ(serials, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(All(*store).size(), 3u);
}

// A handler's repeated start is answered from these: each site's latest
// record of the cycle, whatever its result, and nothing of another cycle or
// of chips programmed without one, across reopening.
TEST_F(SqliteRecordStoreTest, ChipsOfACycleAreEachSitesLatestRecordOfThatCycle) {
  {
    auto store = Open(path_);
    ASSERT_TRUE(store);
    // An ASSERT in here leaves only the lambda. The test goes on to the next run, but it is
    // already marked as failed.
    const auto run = [&](const std::string& cycle, uint32_t site, uint64_t serial, Ends ends) {
      Attempt a = MakeAttempt(kCode, serial);
      a.cycleId = cycle;
      a.cycleSite = site;
      RecordId id = 0;
      ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
      if (ends != Ends::Never) ASSERT_TRUE(store->FinishAttempt(id, ends == Ends::Ok ? OkOutcome() : FailedOutcome()).Ok());
    };
    // Site 2 is written before site 1, and the result must still come back in order of site. Site
    // 2's failed chip 11 is then replaced by chip 12. The cycle "c10" begins with the same text as
    // "c1", so a look-up by prefix would wrongly bring in its chip 15.
    run("c1", 2, 11, Ends::Failed);
    run("c1", 1, 10, Ends::Ok);
    run("c1", 2, 12, Ends::Ok);  // the site's latest record of the cycle
    run("c2", 1, 13, Ends::Never);
    run("", 0, 14, Ends::Ok);
    run("c10", 1, 15, Ends::Ok);
  }
  auto store = Open(path_);
  ASSERT_TRUE(store);
  std::vector<CycleChip> chips;
  ASSERT_TRUE(store->ChipsOfCycle("c1", chips).Ok());
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].site, 1u);
  EXPECT_EQ(chips[0].result, RunResult::Ok);
  EXPECT_EQ(chips[0].serialText, "10");
  EXPECT_EQ(chips[1].site, 2u);
  EXPECT_EQ(chips[1].result, RunResult::Ok);
  EXPECT_EQ(chips[1].serialText, "12");
  ASSERT_TRUE(store->ChipsOfCycle("c2", chips).Ok());
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].result, RunResult::Unknown);
  // The list still holds the chip of "c2" here, so finding it empty shows that the call replaces
  // the list's contents and does not add to them.
  ASSERT_TRUE(store->ChipsOfCycle("c3", chips).Ok());
  EXPECT_TRUE(chips.empty());
  // The chips of no cycle are never a cycle's.
  ASSERT_TRUE(store->ChipsOfCycle("", chips).Ok());
  EXPECT_TRUE(chips.empty());
  // The error and message of a failed chip are asked for too, since a repeated start has to be
  // answered with the same failure as the first.
  Attempt failed = MakeAttempt(kCode, 20);
  failed.cycleId = "c4";
  failed.cycleSite = 3;
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(failed, id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, FailedOutcome()).Ok());
  ASSERT_TRUE(store->ChipsOfCycle("c4", chips).Ok());
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].site, 3u);
  EXPECT_EQ(chips[0].result, RunResult::Failed);
  EXPECT_EQ(chips[0].error, FailedOutcome().error);
  EXPECT_EQ(chips[0].message, FailedOutcome().message);
}

TEST_F(SqliteRecordStoreTest, BringsAFirstFormatFileUpToDateKeepingItsRecords) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  // A file of schema version 1, with no columns for the station id or the cycle and nothing that
  // forbids changing a row. Its code is text of 16 hexadecimal digits, and '00000000C0FFEE01' is
  // kCode, which is how FindProgrammed can find serial 77 below.
  const char* firstFormat =
      "CREATE TABLE runs (id INTEGER PRIMARY KEY, time_utc TEXT NOT NULL, computer TEXT NOT NULL,"
      " user_name TEXT NOT NULL, version TEXT NOT NULL, project TEXT NOT NULL, mcu TEXT NOT NULL,"
      " package TEXT NOT NULL, writer_name TEXT NOT NULL, writer_kind INTEGER NOT NULL,"
      " writer_port TEXT NOT NULL, writer_identity TEXT NOT NULL, code TEXT NOT NULL,"
      " serial INTEGER NOT NULL, serial_text TEXT NOT NULL, serial_format INTEGER NOT NULL,"
      " result TEXT CHECK (result IN ('ok', 'failed')), error INTEGER, message TEXT,"
      " downloaded INTEGER, duration_ms INTEGER);"
      "CREATE INDEX runs_by_time ON runs (time_utc);"
      "INSERT INTO runs VALUES (1, '2023-01-01T00:00:00.000Z', 'OLD-PC', 'op', '0.9', 'p.wqf', 'QN47M2208',"
      " 'QFN32', 'W', 1, 'USB1', '00', '00000000C0FFEE01', 77, '77', 1, 'ok', 0, '', 1, 900);"
      "PRAGMA user_version = 1;";
  ASSERT_EQ(sqlite3_exec(raw, firstFormat, nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, MarkedAsOurs().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);

  // Opening is the step that brings the file up to date; no other call is needed for it.
  auto store = Open(path_);
  ASSERT_TRUE(store);
  std::optional<ProgrammedChip> found;
  ASSERT_TRUE(store->FindProgrammed(kCode, 77, found).Ok());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->computer, "OLD-PC");
  EXPECT_EQ(store->FinishAttempt(1, FailedOutcome()).code, StoreCode::AlreadyFinished);
  // A new run next to the old one shows that the upgraded table takes the fields of today, among
  // them the station id that the old row reads back as empty.
  Run(*store, kCode, 78, Ends::Ok);
  const std::vector<Record> kept = All(*store);
  ASSERT_EQ(kept.size(), 2u);
  // A run of before the station id has none.
  EXPECT_EQ(kept[0].attempt.stationId, "");
  EXPECT_EQ(kept[1].attempt.stationId, MakeAttempt(kCode, 78).stationId);

  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), sqlite::kSchemaVersion);
  // SQLite refuses to close a connection that still has a prepared statement, so this has to come
  // before sqlite3_close.
  sqlite3_finalize(s);
  // The first format would have allowed this, so the refusal shows that the upgrade also protects
  // records written before it.
  EXPECT_NE(sqlite3_exec(raw, "DELETE FROM runs", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

// Runs all the statements in the text, one after another. A failed ASSERT returns from this helper
// only, and the calling test goes on, marked as failed.
void MakeSqliteFile(const std::string& path, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

// The seed is fixed, so every run gets the same bytes and a failure can be repeated. The
// generator's sequence is laid down by the C++ standard, and each byte is the low eight bits of
// one number.
std::string RandomBytes(size_t n) {
  std::mt19937 random(42);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

TEST_F(SqliteRecordStoreTest, RefusesFilesThatAreNotItsRecordsAndLeavesThemAsTheyWere) {
  // One file to refuse: how to make it, the expected code and a part of the reason. The last field
  // asks for a full reading of the file and is set only for the case whose first pages are intact.
  struct Refusal {
    const char* name;
    std::function<void(const std::string&)> make;
    StoreCode code;
    const char* reasonPart;
    bool checkEveryPage = false;
  };
  const Refusal cases[] = {
      {"another program's database",
       [](const std::string& p) { MakeSqliteFile(p, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"); },
       StoreCode::ForeignDatabase, "another program"},
      {"another program's marked database",
       [](const std::string& p) { MakeSqliteFile(p, "PRAGMA application_id = 7; CREATE TABLE runs (x);"); },
       StoreCode::ForeignDatabase, "another program"},
      {"a newer station's records",
       [](const std::string& p) {
         // The joined text is a temporary that lives until the end of this whole statement, so the
         // pointer stays valid during the call.
         MakeSqliteFile(p, (MarkedAsOurs() + "; PRAGMA user_version = " + std::to_string(sqlite::kSchemaVersion + 1) +
                           "; CREATE TABLE runs (x);").c_str());
       },
       StoreCode::NewerSchema, "newer station"},
      {"random bytes", [](const std::string& p) { WriteBytes(p, RandomBytes(8192)); }, StoreCode::Damaged,
       "not a database"},
      {"a short text", [](const std::string& p) { WriteBytes(p, "time,serial\r\n1,2\r\n"); }, StoreCode::Damaged,
       "not a database"},
      {"our records with damaged pages",
       [](const std::string& p) {
         {
           // The inner block closes the store before the bytes are read. Closing the last
           // connection moves the write-ahead log into the main file; without that, the pages of
           // the 200 attempts might still lie in the log.
           std::unique_ptr<RecordStore> store;
           ASSERT_TRUE(OpenSqliteRecordStore(p, {}, store).Ok());
           RecordId id = 0;
           for (int i = 0; i < 200; ++i) ASSERT_TRUE(store->BeginAttempt(MakeAttempt(kCode, i), id).Ok());
         }
         std::string bytes = ReadBytes(p);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Spares the first two pages of 4096 bytes, so the file still looks like a database of
         // ours, and overwrites the rest. A file of 40960 bytes would get 32768 bytes of noise
         // from offset 8192 on.
         const std::string noise = RandomBytes(bytes.size() - 2 * 4096);
         bytes.replace(2 * 4096, noise.size(), noise);
         WriteBytes(p, bytes);
       },
       StoreCode::Damaged, "damaged", true},
  };
  int n = 0;
  for (const Refusal& c : cases) {
    const std::string path = folder_.File("refused" + std::to_string(++n) + ".db");
    c.make(path);
    // Taken after the file is made and before it is opened, so the comparison at the end catches
    // any byte that a refused opening writes, such as a mark or a new schema.
    const std::string before = ReadBytes(path);
    std::unique_ptr<RecordStore> store;
    SqliteStoreOptions options;
    options.checkEveryPage = c.checkEveryPage;
    const StoreStatus status = OpenSqliteRecordStore(path, options, store);
    EXPECT_EQ(status.code, c.code) << c.name << ": " << status.reason;
    EXPECT_NE(status.reason.find(path), std::string::npos) << c.name << ": " << status.reason;
    EXPECT_NE(status.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << status.reason;
    EXPECT_FALSE(store) << c.name;
    EXPECT_EQ(ReadBytes(path), before) << c.name;
  }
}

TEST_F(SqliteRecordStoreTest, InspectionReadsEveryPageOnlyWhenAskedAndWritesNothing) {
  RecordsInspection found;
  // A missing file is not an error to the inspection: it answers Ok with exists false, and it must
  // not create the file, as opening a store would.
  ASSERT_TRUE(InspectSqliteRecords(path_, true, found).Ok());
  EXPECT_FALSE(found.exists);
  EXPECT_FALSE(std::filesystem::exists(path_));
  {
    std::unique_ptr<RecordStore> store;
    ASSERT_TRUE(OpenSqliteRecordStore(path_, {}, store).Ok());
    RecordId id = 0;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(store->BeginAttempt(MakeAttempt(kCode, i), id).Ok());
  }
  ASSERT_TRUE(InspectSqliteRecords(path_, true, found).Ok());
  EXPECT_TRUE(found.exists);
  EXPECT_EQ(found.schemaVersion, sqlite::kSchemaVersion);
  EXPECT_EQ(found.bytes, std::filesystem::file_size(path_));

  // The last page, the runs' newest: not one that opening reads (header and
  // schema).
  std::string bytes = ReadBytes(path_);
  const std::string noise = RandomBytes(4096);
  bytes.replace(bytes.size() - 4096, noise.size(), noise);
  WriteBytes(path_, bytes);
  // The same damaged file gets two answers. The quick inspection does not reach the last page and
  // passes, while the full one reports Damaged. Neither may alter the file, which the last
  // comparison checks.
  EXPECT_TRUE(InspectSqliteRecords(path_, false, found).Ok());
  const StoreStatus status = InspectSqliteRecords(path_, true, found);
  EXPECT_EQ(status.code, StoreCode::Damaged) << status.reason;
  EXPECT_NE(status.reason.find(path_), std::string::npos) << status.reason;
  EXPECT_EQ(ReadBytes(path_), bytes);
}

TEST_F(SqliteRecordStoreTest, RefusesPathsItCannotUseWithTheReason) {
  std::filesystem::create_directory(folder_.Path() / "a folder");
  struct PathCase {
    std::string path;
    const char* reasonPart;
  };
  const PathCase cases[] = {
      {folder_.File("a folder"), "is a folder"},
      {folder_.File("missing/Production.db"), "does not exist"},
      // A folder nobody may create files in, even root.
      {"/proc/tesvar-records.db", "cannot be created"},
  };
  for (const PathCase& c : cases) {
    std::unique_ptr<RecordStore> store;
    const StoreStatus status = OpenSqliteRecordStore(c.path, {}, store);
    EXPECT_EQ(status.code, StoreCode::Unavailable) << c.path;
    EXPECT_NE(status.reason.find(c.path), std::string::npos) << status.reason;
    EXPECT_NE(status.reason.find(c.reasonPart), std::string::npos) << status.reason;
    EXPECT_FALSE(store);
  }
  // Opening a store never makes missing folders; that is left to CreateParentFolders, which the
  // caller has to ask for.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "missing"));
}

// Root may write anywhere, so when the tests run as root the store is opened
// in a child process that gave root up.
StoreStatus OpenWithoutPrivileges(const std::string& path) {
  if (geteuid() != 0) {
    std::unique_ptr<RecordStore> store;
    return OpenSqliteRecordStore(path, {}, store);
  }
  int pipeEnds[2];
  // The code Ok inside a failure is deliberate here: the caller expects Unavailable, so a helper
  // that breaks down fails the test and cannot be mistaken for a refusal by the store.
  if (pipe(pipeEnds) != 0) return StoreStatus::Failure(StoreCode::Ok, "no pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // The group goes first, because after setuid the process is no longer root and may not change
    // its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    std::unique_ptr<RecordStore> store;
    const StoreStatus status = OpenSqliteRecordStore(path, {}, store);
    // The status travels as its code in digits, one space and the reason.
    const std::string answer = std::to_string(static_cast<int>(status.code)) + " " + status.reason;
    // Leaves at once with _exit, since the child is a copy of the test program and would otherwise
    // go on to run the remaining tests and exit handlers. Its exit code is 0 only if the whole
    // answer was written.
    _exit(write(pipeEnds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  // The parent has to close its own writing end. While any is open, read never reports the end of
  // the data, and the loop below would wait forever.
  close(pipeEnds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(pipeEnds[0]);
  int exitStatus = 0;
  // Waits only after the pipe is read to its end, so a long answer cannot leave the child stuck on
  // a full pipe while the parent waits for it.
  waitpid(child, &exitStatus, 0);
  if (exitStatus != 0 || answer.empty()) return StoreStatus::Failure(StoreCode::Ok, "the child failed");
  // Only the first space separates the two parts, so the spaces within the reason are kept.
  const size_t space = answer.find(' ');
  return StoreStatus::Failure(static_cast<StoreCode>(std::stoi(answer.substr(0, space))), answer.substr(space + 1));
}

TEST_F(SqliteRecordStoreTest, ARefusedWriteGivesTheSystemsReasonAndChangesNothing) {
  const std::filesystem::path readOnly = folder_.Path() / "read-only";
  std::filesystem::create_directory(readOnly);
  const std::string writableFile = (readOnly / "writable.db").string();
  const std::string readOnlyFile = (readOnly / "read-only.db").string();
  // Both files are made while the folder can still be written. The rights are taken away
  // afterwards.
  for (const std::string& path : {writableFile, readOnlyFile}) {
    auto store = Open(path);
    Run(*store, kCode, 1, Ends::Ok);
  }
  // The child runs as another user and must be able to pass through the outer folder; otherwise
  // every case would fail there and not at the right it is meant to test.
  chmod(folder_.Path().c_str(), 0755);
  chmod(writableFile.c_str(), 0666);
  chmod(readOnlyFile.c_str(), 0444);
  chmod(readOnly.c_str(), 0555);

  struct ReadOnlyCase {
    std::string path;
    std::string reasonPart;
  };
  // The third file may itself be written, but its folder may not. In write-ahead mode SQLite keeps
  // two more files beside the database, so the folder's rights matter too, and the reason names
  // the folder and not the file.
  const ReadOnlyCase cases[] = {
      {(readOnly / "new.db").string(), "new.db: the file cannot be created: Permission denied"},
      {readOnlyFile, "read-only.db: the file cannot be written: Permission denied"},
      {writableFile, "read-only: the folder cannot be written: Permission denied"},
  };
  for (const ReadOnlyCase& c : cases) {
    const std::string before = ReadBytes(c.path);
    const StoreStatus status = OpenWithoutPrivileges(c.path);
    EXPECT_EQ(status.code, StoreCode::Unavailable) << status.reason;
    EXPECT_NE(status.reason.find(c.reasonPart), std::string::npos) << status.reason;
    EXPECT_EQ(ReadBytes(c.path), before) << c.path;
  }
  // Just the two databases: the refused openings left neither new.db nor any of SQLite's side
  // files behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(readOnly), {}), 2);
  // Entries can be deleted only from a folder that may be written, so the right is given back
  // before the temporary folder is cleared away.
  chmod(readOnly.c_str(), 0755);
}

TEST_F(SqliteRecordStoreTest, CreatesMissingFoldersOnRequest) {
  const std::string path = folder_.File("Tesvar/\u751f\u4ea7/Production.db");
  ASSERT_TRUE(CreateParentFolders(path).Ok());
  // Called twice on purpose: folders that already exist count as success.
  ASSERT_TRUE(CreateParentFolders(path).Ok());
  auto store = Open(path);
  ASSERT_TRUE(store);
  Run(*store, kCode, 1, Ends::Ok);

  // A plain file stands where a folder is needed, which no creation of folders can get past, even
  // as root.
  WriteBytes(folder_.File("file"), "x");
  const StoreStatus status = CreateParentFolders(folder_.File("file/sub/Production.db"));
  EXPECT_EQ(status.code, StoreCode::Unavailable);
  EXPECT_NE(status.reason.find("cannot create the folder"), std::string::npos) << status.reason;
}

TEST_F(SqliteRecordStoreTest, ALockedFileFailsTheCallAfterTheTimeoutAndWorksAgainAfterwards) {
  // A wait of 50 ms in place of the fixture's 5000, so that the blocked call gives up quickly.
  auto store = Open(path_, 50);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  RecordId id = 0;
  const StoreStatus status = store->BeginAttempt(MakeAttempt(kCode, 1), id);
  EXPECT_EQ(status.code, StoreCode::Unavailable);
  EXPECT_NE(status.reason.find("locked"), std::string::npos) << status.reason;
  EXPECT_NE(status.reason.find(path_), std::string::npos) << status.reason;
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // The same store is used again without reopening: a timeout must not leave it inside a
  // half-begun transaction.
  EXPECT_TRUE(store->BeginAttempt(MakeAttempt(kCode, 1), id).Ok());
}

TEST_F(SqliteRecordStoreTest, UsesWriteAheadLogging) {
  auto store = Open(path_);
  Run(*store, kCode, 1, Ends::Ok);
  // Bytes 18 and 19 of the header are 2 in a file in WAL mode.
  const std::string header = ReadBytes(path_).substr(0, 100);
  EXPECT_EQ(header[18], 2);
  EXPECT_EQ(header[19], 2);
}

}  // namespace
}  // namespace tesvar::records

namespace tesvar::records {
namespace {

TEST_F(SqliteRecordStoreTest, TheGuardedAttemptRefusesAProgrammedSerialAndCommitsNothing) {
  auto store = Open(path_);
  auto other = Open(path_);  // another station on the same file
  Run(*other, kCode, 5, Ends::Never);
  Run(*other, kCode, 6, Ends::Failed);
  RecordId id = 0;
  std::optional<ProgrammedChip> taken;
  // A taken serial number is not an error. The call answers Ok and reports the chip in taken, so a
  // caller has to look at both. The unfinished run of serial 5 counts as programmed, and the file
  // still holds two records.
  ASSERT_TRUE(store->BeginUnlessProgrammed(MakeAttempt(kCode, 5), id, taken).Ok());
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->result, RunResult::Unknown);
  EXPECT_EQ(All(*store).size(), 2u);
  // A failed chip does not use its serial number up.
  ASSERT_TRUE(store->BeginUnlessProgrammed(MakeAttempt(kCode, 6), id, taken).Ok());
  // The variable still held the chip of serial 5, so the call must empty it when the number is
  // free.
  EXPECT_FALSE(taken);
  EXPECT_EQ(All(*store).size(), 3u);
  EXPECT_EQ(All(*store).back().id, id);
}

// Two processes on one file, each trying every serial number: the guard's
// look-up and the attempt are one transaction, so each is taken once.
TEST_F(SqliteRecordStoreTest, TwoProcessesNeverBothPassTheGuardForOneSerial) {
  constexpr int kSerials = 150;
  // The returned store is destroyed at the end of this statement, so no connection is open at the
  // fork. SQLite does not allow a connection to be carried into a child process, and each child
  // opens its own.
  Open(path_);  // made once, before the race
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    const pid_t child = fork();
    if (child == 0) {
      std::unique_ptr<RecordStore> store;
      if (!OpenSqliteRecordStore(path_, {}, store).Ok()) _exit(2);
      for (int serial = 0; serial < kSerials; ++serial) {
        RecordId id = 0;
        std::optional<ProgrammedChip> taken;
        // Being told that the number is taken is the expected answer for the slower process, so
        // only a failed call ends the child. The exit codes 2 and 3 tell a failed opening from a
        // failed attempt, since a gtest failure in a child would not reach the parent.
        if (!store->BeginUnlessProgrammed(MakeAttempt(kCode, static_cast<uint64_t>(serial)), id, taken).Ok()) _exit(3);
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
  auto store = Open(path_);
  std::vector<int> attempts(kSerials, 0);
  for (const Record& r : All(*store)) ++attempts.at(r.attempt.serial);
  // Between them the processes make 300 tries at 150 numbers. A count of 2 would mean that both
  // passed the guard, and 0 that a number was refused to both.
  EXPECT_EQ(attempts, std::vector<int>(kSerials, 1));
}

}  // namespace
}  // namespace tesvar::records
