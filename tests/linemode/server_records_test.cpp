// The production records on a real PostgreSQL server through ODBC: the same
// behaviour as the SQLite file, and the format created on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "invariant.h"
#include "records/connection_string.h"
#include "records/csv_export.h"
#include "records/postgres_schema.h"
#include "records/win/odbc_record_store.h"
#include "server_fixture.h"

namespace tesvar::records::linemode {
namespace {

// Runs the ODBC record store against a live PostgreSQL server and checks what it wrote from two
// sides: through the store's own reading calls, and with plain SQL as the database's owner. Each
// test takes a database of its own name from FreshDatabase, so no test depends on what another
// left or on the order they run in. Runs are built by MakeAttempt, begun and usually finished, and
// the expected serial numbers, tallies and export lines follow from which runs ended ok, failed or
// were left open. The last tests log in as a user with fewer rights and check what it can do as
// well as what it is refused.
constexpr uint64_t kCode = 0x00C0FFEE12345678;

// Gives fixed values to all fields but the serial number and the time, so records differ only
// where a test makes them differ. The cycle fields are not set here; the test of cycles sets them
// itself. Some callers pass serial 0 and an empty time just to get the project or station text to
// compare with.
Attempt MakeAttempt(uint64_t serial, std::string timeUtc) {
  Attempt a;
  a.timeUtc = std::move(timeUtc);
  a.computer = "BENCH-3";
  a.user = "operator";
  a.version = "1.1.0";
  // Non-ASCII UTF-8 bytes written as escapes, so the text does not depend on the encoding of the
  // source file. The bytes must come back from the server unchanged.
  a.project = "C:\\\xE7\x94\x9F\xE4\xBA\xA7\\line.wqf";
  a.mcu = "QN47M2208";
  a.package = "QFN32";
  a.writerName = "Writer A";
  a.writerKind = 512;
  a.writerPort = "USB1";
  a.writerIdentity = "0123456789ABCDEF0123456789ABCDEF01234567";
  a.code = kCode;
  a.serial = serial;
  a.serialText = std::to_string(serial);
  a.serialFormat = 1;
  a.stationId = "5e1f0c3a9b7d42e68a0f1c2d3e4b5a69";
  return a;
}

// Opens with default options. A failure is recorded with EXPECT, because gtest's ASSERT macros
// cannot be used in a function that returns a value; the test therefore goes on, and the caller
// has to assert the pointer before using it.
std::unique_ptr<OdbcRecordStore> OpenStore(const std::string& connection) {
  std::unique_ptr<OdbcRecordStore> store;
  const StoreStatus status = OdbcRecordStore::Open(connection, {}, store);
  EXPECT_TRUE(status.Ok()) << status.reason;
  return store;
}

TEST(ServerRecords, RecordsGuardAndExportWorkAsOnTheFile) {
  const std::string db = FreshDatabase("tesvar_t_records");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Location(), RedactConnectionString(db));
  // The password must not be empty for this to hold: searching for an empty text finds it at
  // position 0 and the check would fail.
  EXPECT_EQ(store->Location().find(AttributeOf(db, "PWD")), std::string::npos);

  const Outcome ok{true, 0, "", true, 850};
  // Quotes, a comma, a line break and UTF-8 in one message, to show that the column keeps them all
  // exactly.
  const Outcome failed{false, 0x12014, "Chip \"not\" found, line\r\n2 \xE8\x8A\xAF\xE7\x89\x87", false, 120};
  RecordId first = 0, second = 0, third = 0, fourth = 0;
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(100, "2024-05-01T08:00:00.000Z"), first).Ok());
  ASSERT_TRUE(store->FinishAttempt(first, ok).Ok());
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(101, "2024-05-01T08:00:01.000Z"), second).Ok());
  ASSERT_TRUE(store->FinishAttempt(second, failed).Ok());
  // Left unfinished on purpose: this is the record that later reads as Unknown. Serial 103 is
  // skipped altogether, so the checks below have one ok (100), one failed (101), one open (102),
  // one number with no record (103) and another ok (104).
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(102, "2024-05-02T09:00:00.000Z"), third).Ok());
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(104, "2024-05-02T09:00:01.000Z"), fourth).Ok());
  ASSERT_TRUE(store->FinishAttempt(fourth, ok).Ok());

  // A finished record never changes; an unknown one is told apart.
  EXPECT_EQ(store->FinishAttempt(first, failed).code, StoreCode::AlreadyFinished);
  // An id well past the four just made, which no record in this new database has.
  EXPECT_EQ(store->FinishAttempt(fourth + 1000, ok).code, StoreCode::UnknownRecord);

  // The guard: ok and unknown count as programmed, failed does not.
  struct GuardCase {
    uint64_t serial;
    std::optional<RunResult> expected;
  };
  // 101 and 103 both give nothing, for different reasons: 101 has only a failed run, 103 has no
  // run. The two has_value results are asserted equal first, so that the expected value is
  // dereferenced only when there is one.
  for (const GuardCase& c : {GuardCase{100, RunResult::Ok}, GuardCase{101, std::nullopt},
                             GuardCase{102, RunResult::Unknown}, GuardCase{103, std::nullopt}}) {
    std::optional<ProgrammedChip> found;
    ASSERT_TRUE(store->FindProgrammed(kCode, c.serial, found).Ok());
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.serial;
    if (found) {
      EXPECT_EQ(found->result, *c.expected);
      EXPECT_EQ(found->computer, "BENCH-3");
    }
  }
  struct FreeCase {
    uint64_t from, expected;
  };
  // The answer is the first number at or after the starting one that the guard does not count as
  // programmed. From 100, which is ok, it is 101, since a failed run leaves its number free; from
  // 102, which is still open, it is 103; 99 has no record and is returned as it is.
  for (const FreeCase& c : {FreeCase{100, 101}, FreeCase{102, 103}, FreeCase{104, 105}, FreeCase{99, 99}}) {
    uint64_t serial = 0;
    ASSERT_TRUE(store->NextFreeSerial(kCode, c.from, serial).Ok());
    EXPECT_INVARIANT_EQ(serial, c.expected) << c.from;
  }

  uint64_t count = 0;
  // Two runs fall on 2 May, 102 and 104, but 102 never ended, and 100 is ok but a day too early.
  // That leaves one.
  ASSERT_TRUE(store->CountOkChips(MakeAttempt(0, "").project, "2024-05-02", "2024-05-03", count).Ok());
  EXPECT_INVARIANT_EQ(count, 1u);

  // The export reads back every column unchanged, in time order.
  std::vector<Record> records;
  ASSERT_TRUE(store->ForEachRecord("", [&](const Record& r) { records.push_back(r); return true; }).Ok());
  ASSERT_INVARIANT_EQ(records.size(), 4u);
  // The runs were begun in time order, so the positions in the list match first to fourth.
  EXPECT_EQ(records[0].id, first);
  EXPECT_EQ(records[1].attempt.project, MakeAttempt(0, "").project);
  EXPECT_EQ(records[1].attempt.stationId, MakeAttempt(0, "").stationId);
  ASSERT_TRUE(records[1].outcome.has_value());
  EXPECT_EQ(records[1].outcome->message, failed.message);
  EXPECT_EQ(records[1].outcome->error, failed.error);
  EXPECT_EQ(records[2].Result(), RunResult::Unknown);
  EXPECT_EQ(records[3].attempt.code, kCode);
  std::string csv;
  ASSERT_TRUE(ExportCsv(*store, "2024-05-02", [&](std::string_view piece) { csv += piece; return true; }).Ok());
  // The expected text is built with the same CsvLine from the records read above, so this checks
  // which records are exported, their order and how the pieces join, not the layout of a line. The
  // two runs of 1 May must be left out.
  EXPECT_EQ(csv, CsvPreamble() + CsvLine(records[2]) + CsvLine(records[3]));
}

// A handler's repeated start is answered from these, on the server as from the file.
TEST(ServerRecords, ChipsOfACycleAreEachSitesLatestRecordOfThatCycle) {
  const std::string db = FreshDatabase("tesvar_t_cycles");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  // Records one run of a cycle at a site. The optional says how it ended: true for ok, false for
  // failed, nullopt for a run left open. An ASSERT that fails in here leaves only the lambda, not
  // the test.
  const auto run = [&](const std::string& cycle, uint32_t site, uint64_t serial, std::optional<bool> ok) {
    // The last digit of the serial number becomes the second, so 201 runs at 08:00:01 and 203 at
    // 08:00:03. The serial numbers within a cycle must rise in their last digit for the later call
    // to be the later run.
    Attempt a = MakeAttempt(serial, "2024-05-01T08:00:0" + std::to_string(serial % 10) + ".000Z");
    a.cycleId = cycle;
    a.cycleSite = site;
    RecordId id = 0;
    ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
    // The first test asks whether there is an outcome at all; only then is the value inside read
    // to choose between ok and failed.
    if (ok) ASSERT_TRUE(store->FinishAttempt(id, Outcome{*ok, *ok ? 0u : 0x12014u, *ok ? "" : "Chip not found", false, 10}).Ok());
  };
  // Site 2 comes first and runs twice, with site 1 in between. The result must still list site 1
  // before site 2, and show 203 for site 2, the retry that went well, instead of the failed 201.
  run("c1", 2, 201, false);
  run("c1", 1, 202, true);
  run("c1", 2, 203, true);
  run("c2", 1, 204, std::nullopt);
  run("", 0, 205, true);
  std::vector<CycleChip> chips;
  ASSERT_TRUE(store->ChipsOfCycle("c1", chips).Ok());
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].site, 1u);
  EXPECT_EQ(chips[0].serialText, "202");
  EXPECT_EQ(chips[1].site, 2u);
  EXPECT_EQ(chips[1].serialText, "203");
  EXPECT_EQ(chips[1].result, RunResult::Ok);
  // The same vector is passed again while it still holds the two chips of c1. A size of 1 shows
  // that the call replaces the contents and does not append to them.
  ASSERT_TRUE(store->ChipsOfCycle("c2", chips).Ok());
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].result, RunResult::Unknown);
  ASSERT_TRUE(store->ChipsOfCycle("", chips).Ok());
  EXPECT_TRUE(chips.empty());
  ASSERT_TRUE(store->ChipsOfCycle("c3", chips).Ok());
  EXPECT_TRUE(chips.empty());
}

TEST(ServerRecords, ExportPagesThroughManyRecordsInOrder) {
  const std::string db = FreshDatabase("tesvar_t_pages");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  // More than one page, with equal times so the id breaks the ties.
  constexpr int kRecords = 2100;
  // The seconds repeat as 0, 1, 2, 0, so each of the three times is shared by 700 records and the
  // order of writing differs from the order of time. Sorting by id alone, or losing the place
  // among equal times at a page's end, would show below.
  for (int i = 0; i < kRecords; ++i) {
    RecordId id = 0;
    const std::string time = "2024-06-01T10:00:0" + std::to_string(i % 3) + ".000Z";
    ASSERT_TRUE(store->BeginAttempt(MakeAttempt(static_cast<uint64_t>(i), time), id).Ok());
  }
  std::vector<Record> seen;
  ASSERT_TRUE(store->ForEachRecord("", [&](const Record& r) { seen.push_back(r); return true; }).Ok());
  ASSERT_INVARIANT_EQ(seen.size(), static_cast<size_t>(kRecords));
  for (size_t i = 1; i < seen.size(); ++i) {
    const auto& a = seen[i - 1];
    const auto& b = seen[i];
    // The pair of time and id must rise strictly, so no record can appear twice. Together with the
    // count of 2100 this means that each was read exactly once.
    ASSERT_TRUE(a.attempt.timeUtc < b.attempt.timeUtc || (a.attempt.timeUtc == b.attempt.timeUtc && a.id < b.id)) << i;
  }
  uint64_t serial = 0;
  // None of the 2100 runs was finished, and an open run counts as programmed, so 0 to 2099 are all
  // taken and the first free number is 2100.
  ASSERT_TRUE(store->NextFreeSerial(kCode, 0, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, static_cast<uint64_t>(kRecords));
}

TEST(ServerRecords, FormatIsCreatedOnFirstUseAndANewerOneIsRefusedUntouched) {
  const std::string db = FreshDatabase("tesvar_t_format");
  {
    // The store lives only in this block, so it is destroyed before the tables are inspected and
    // the database is opened again.
    auto store = OpenStore(db);
    ASSERT_TRUE(store);
    RecordId id = 0;
    ASSERT_TRUE(store->BeginAttempt(MakeAttempt(1, "2024-05-01T08:00:00.000Z"), id).Ok());
  }
  EXPECT_EQ(OwnerQuery(db, "SELECT version FROM tesvar_schema"),
            std::vector<std::string>{std::to_string(postgres::kSchemaVersion)});
  // Opening again changes nothing.
  ASSERT_TRUE(OpenStore(db));
  // A second row here would mean that opening an existing database had recorded its version again.
  EXPECT_EQ(OwnerQuery(db, "SELECT count(*) FROM tesvar_schema"), std::vector<std::string>{"1"});

  OwnerQuery(db, "UPDATE tesvar_schema SET version = ?", {int64_t{postgres::kSchemaVersion + 1}});
  std::unique_ptr<OdbcRecordStore> store;
  // Calls Open directly, because a refusal is what is expected here and OpenStore would report it
  // as a test failure.
  const StoreStatus status = OdbcRecordStore::Open(db, {}, store);
  EXPECT_EQ(status.code, StoreCode::NewerSchema) << status.reason;
  EXPECT_FALSE(store);
  EXPECT_NE(status.reason.find("newer station"), std::string::npos) << status.reason;
  EXPECT_NE(status.reason.find("PWD=***"), std::string::npos) << status.reason;
  EXPECT_EQ(OwnerQuery(db, "SELECT version FROM tesvar_schema"),
            std::vector<std::string>{std::to_string(postgres::kSchemaVersion + 1)});
  // The run written before the version was raised must survive the refused open.
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM runs"), std::vector<std::string>{"1"});
}

// A line's database of the first format keeps its runs and claims; a claim
// left open by a station of that format stays out of everyone's way.
TEST(ServerRecords, AFirstFormatDatabaseIsBroughtForwardKeepingItsRowsAndClaims) {
  const std::string db = FreshDatabase("tesvar_t_first_format");
  // Builds the old database by hand from the statements of the first migration step, then enters
  // version 1, so that the open below finds an older format and has to bring it forward.
  for (const char* statement : postgres::MigrationStep(0)) OwnerQuery(db, statement);
  OwnerQuery(db, "INSERT INTO tesvar_schema (version) VALUES (1)");
  // The insert names no station id and no result. After the migration the station id must read as
  // empty, and the run, which has no outcome, still counts its serial number 5 as used.
  OwnerQuery(db,
             "INSERT INTO runs (attempt_key, time_utc, computer, user_name, version, project, mcu, package,"
             " writer_name, writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format)"
             " VALUES ('old', '2023-01-01T00:00:00.000Z', 'OLD-PC', 'op', '1.0', 'p.wqf', 'QN47M2208', 'QFN32',"
             " 'W', 1, 'USB1', '00', ?, 5, '5', 1)",
             {CodeText(kCode)});
  // The counter stands at 7 because 6 has already been handed out, to the open claim inserted
  // next.
  OwnerQuery(db, "INSERT INTO serial_counters (code, next_serial) VALUES (?, 7)", {CodeText(kCode)});
  OwnerQuery(db, "INSERT INTO serial_claims (code, serial, computer, folder, state) VALUES (?, 6, 'LINE-1', 'C:\\T', 'open')",
             {CodeText(kCode)});

  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  EXPECT_EQ(OwnerQuery(db, "SELECT version FROM tesvar_schema"),
            std::vector<std::string>{std::to_string(postgres::kSchemaVersion)});
  std::vector<Record> records;
  ASSERT_TRUE(store->ForEachRecord("", [&](const Record& r) { records.push_back(r); return true; }).Ok());
  ASSERT_INVARIANT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].attempt.computer, "OLD-PC");
  EXPECT_EQ(records[0].attempt.stationId, "");
  uint64_t serial = 0;
  // Same computer and folder as the old open claim, but with a station id, which that claim was
  // inserted without. This is what keeps the two apart.
  const StationIdentity station{"LINE-1", "C:\\T", "0123456789abcdef0123456789abcdef", 1};
  // The claim asks to start at 0 but gets 7, the counter's next number. The old claim on 6 is not
  // handed to this station and stays open.
  ASSERT_TRUE(store->Claim(kCode, 0, station, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, 7u);
  EXPECT_EQ(OwnerQuery(db, "SELECT state FROM serial_claims WHERE serial = 6"), std::vector<std::string>{"open"});
  // The older rows count among the serial numbers used.
  std::vector<SerialTally> tallies;
  // Only run 5 counts. Serial 6 and the 7 just claimed have claims but no run, so they are not
  // among the used numbers.
  ASSERT_TRUE(store->TallySerials(5, tallies).Ok());
  ASSERT_EQ(tallies.size(), 1u);
  EXPECT_EQ(tallies[0].used, 1u);
  EXPECT_EQ(tallies[0].lowest, 5u);
}

// What the dashboard asks the line's server, against known records: one
// station with two writers, a second station, an open attempt, a retry.
TEST(ServerRecords, DashboardTalliesMatchTheRecords) {
  const std::string db = FreshDatabase("tesvar_t_tallies");
  auto store = OpenStore(db);
  ASSERT_TRUE(store);
  struct Run {
    const char* time;
    const char* computer;
    const char* writer;
    uint64_t serial;
    int ends;  // 1 ok, 0 failed, -1 never
  };
  const Run runs[] = {
      {"2024-05-01T08:10:00.000Z", "BENCH-3", "AA", 1, 1}, {"2024-05-01T08:20:00.000Z", "BENCH-3", "BB", 2, 0},
      {"2024-05-01T09:10:00.000Z", "BENCH-3", "BB", 2, 1}, {"2024-05-01T09:20:00.000Z", "BENCH-3", "AA", 3, 0},
      {"2024-05-01T09:30:00.000Z", "BENCH-7", "CC", 4, -1},
  };
  for (const Run& r : runs) {
    // A site in the tallies is a computer together with a writer's identity, so overriding these
    // two fields spreads the runs over three sites.
    Attempt a = MakeAttempt(r.serial, r.time);
    a.computer = r.computer;
    a.writerIdentity = r.writer;
    RecordId id = 0;
    ASSERT_TRUE(store->BeginAttempt(a, id).Ok());
    if (r.ends >= 0) {
      ASSERT_TRUE(store->FinishAttempt(id, Outcome{r.ends == 1, r.ends == 1 ? 0u : 0x2u, r.ends == 1 ? "" : "Verify failed",
                                                   false, 10}).Ok());
    }
  }
  std::vector<SiteLatest> latest;
  ASSERT_TRUE(store->LatestPerSite(latest).Ok());
  std::vector<std::string> sites;
  // BENCH-3/AA shows 3, its failed run of 09:20, and not the earlier ok run of 1: the latest run
  // counts, whatever its result. BENCH-7/CC shows a run that is still open.
  for (const SiteLatest& l : latest) sites.push_back(l.site.computer + "/" + l.site.writerIdentity + "/" + l.serialText);
  EXPECT_EQ(sites, (std::vector<std::string>{"BENCH-3/AA/3", "BENCH-3/BB/2", "BENCH-7/CC/4"}));

  // Three bounds make two spans: span 0 from 08:00 to 09:00 and span 1 from 09:00 to 10:00. BB's
  // failure at 08:20 is therefore counted in span 0 and its retry at 09:10 in span 1.
  const std::vector<std::string> hours = {"2024-05-01T08:00:00.000Z", "2024-05-01T09:00:00.000Z",
                                          "2024-05-01T10:00:00.000Z"};
  std::vector<SiteCount> counts;
  ASSERT_TRUE(store->CountPerSite(hours, true, counts).Ok());
  std::vector<std::string> got;
  for (const SiteCount& c : counts) {
    got.push_back(c.site.writerIdentity + " " + std::to_string(c.span) + " " + std::string(ResultName(c.result)) + " " +
                  std::to_string(c.count));
  }
  // Sorted here so that the check does not depend on the order in which the counts arrive.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"AA 0 ok 1", "AA 1 failed 1", "BB 0 failed 1", "BB 1 ok 1",
                                           "CC 1 unknown 1"}));

  std::vector<FailureTally> failures;
  // The range covers both hours. The failures of BB at 08:20 and AA at 09:20 have the same
  // message, so they make one tally of 2 although the sites differ.
  ASSERT_TRUE(store->CountFailures(hours.front(), hours.back(), failures).Ok());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].message, "Verify failed");
  EXPECT_EQ(failures[0].count, 2u);

  std::vector<SerialTally> tallies;
  ASSERT_TRUE(store->TallySerials(5, tallies).Ok());
  ASSERT_EQ(tallies.size(), 1u);
  EXPECT_INVARIANT_EQ(tallies[0].used, 3u);  // 1, 2 on its retry, 4 still open
  EXPECT_EQ(tallies[0].lowest, 1u);
  EXPECT_EQ(tallies[0].highest, 4u);
  // The only run of 3 failed, so it is a gap between the lowest and the highest used number.
  EXPECT_EQ(tallies[0].gaps, std::vector<uint64_t>{3});

  // Two events of one station with different folders. Only one folder may come back for it, the
  // one of the later event at 07:30.
  ASSERT_TRUE(store->AddAuditEvent(AuditEvent{"2024-05-01T07:00:00.000Z", "BENCH-3", "op", "C:\\Old", "5e1f0c3a9b7d42e68a0f1c2d3e4b5a69",
                                              false, "project_opened", "", "a.wqf"}).Ok());
  ASSERT_TRUE(store->AddAuditEvent(AuditEvent{"2024-05-01T07:30:00.000Z", "BENCH-3", "op", "C:\\Line 1",
                                              "5e1f0c3a9b7d42e68a0f1c2d3e4b5a69", false, "project_opened", "", "b.wqf"}).Ok());
  std::vector<StationFolder> folders;
  ASSERT_TRUE(store->LatestFolders(folders).Ok());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].folder, "C:\\Line 1");
}

TEST(ServerRecords, TheAdministratorsScriptLetsAUserWithoutCreateRightsWork) {
  const std::string db = FreshDatabase("tesvar_t_script");
  // The owner creates the tables before the station first connects, because the station's user may
  // not create any. The grant then gives that user no DELETE.
  OwnerQuery(db, PostgresSchemaScript().c_str());
  OwnerQuery(db, "GRANT SELECT, INSERT, UPDATE ON tesvar_schema, runs, serial_counters, serial_claims"
                 " TO tesvar_station");

  // StationConnection points at the shared database tesvar_line, so the database name has to be
  // replaced to reach this test's own.
  const std::string station = WithAttribute(StationConnection(), "Database", "tesvar_t_script");
  auto store = OpenStore(station);
  ASSERT_TRUE(store);
  // The station and the owner open the same database and get different answers, so the result
  // depends on who is logged in.
  EXPECT_FALSE(store->OwnsItsTables());
  auto owner = OpenStore(db);
  ASSERT_TRUE(owner);
  EXPECT_TRUE(owner->OwnsItsTables());
  RecordId id = 0;
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(7, "2024-05-01T08:00:00.000Z"), id).Ok());
  ASSERT_TRUE(store->FinishAttempt(id, Outcome{true, 0, "", true, 10}).Ok());
  uint64_t serial = 0;
  // A run with serial 7 is already recorded as ok, yet the claim still gives 7: it follows the
  // counter, which starts at the number asked for, and not the runs. MarkUsed below has to pass
  // the same identity.
  ASSERT_TRUE(store->Claim(kCode, 7, {"BENCH-3", "C:\\Station", "0123456789abcdef0123456789abcdef", 1}, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, 7u);
  ASSERT_TRUE(store->MarkUsed(kCode, serial, {"BENCH-3", "C:\\Station", "0123456789abcdef0123456789abcdef", 1}).Ok());
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM runs WHERE result = 'ok'"), std::vector<std::string>{"1"});
}

// The administrator's script: the station's role programs chips, and can
// neither lose a record, nor rewind a counter, nor move a used claim.
TEST(ServerRecords, TheLeastPrivilegeScriptLetsTheStationProgramAndNothingMore) {
  const std::string db = FreshDatabase("tesvar_t_least");
  const std::optional<std::string> script = PostgresLeastPrivilegeScript("tesvar_station");
  ASSERT_TRUE(script);
  OwnerQuery(db, script->c_str());
  const std::string station = WithAttribute(StationConnection(), "Database", "tesvar_t_least");
  auto store = OpenStore(station);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->OwnsItsTables());
  // The audit trail: the station adds events and reads them back, and can
  // change or delete none.
  const AuditEvent event{"2024-05-01T07:59:00.000Z", "LINE-1", "op", "C:\\Tesvar", "0123", true, "code",
                         "1", "=2"};
  ASSERT_TRUE(store->AddAuditEvent(event).Ok());
  std::vector<AuditEvent> events;
  ASSERT_TRUE(store->ForEachAuditEvent("2024-05-01", [&](const AuditEvent& e) {
    events.push_back(e);
    return true;
  }).Ok());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].engineer);
  EXPECT_EQ(events[0].newValue, "=2");
  EXPECT_EQ(events[0].folder, "C:\\Tesvar");

  const StationIdentity me{"LINE-1", "C:\\Tesvar", "0123456789abcdef0123456789abcdef", 1};
  uint64_t serial = 0;
  ASSERT_TRUE(store->Claim(kCode, 500, me, serial).Ok());
  ASSERT_INVARIANT_EQ(serial, 500u);
  RecordId good = 0;
  std::optional<ProgrammedChip> taken;
  ASSERT_TRUE(store->BeginUnlessProgrammed(MakeAttempt(serial, "2024-05-01T08:00:00.000Z"), good, taken).Ok());
  ASSERT_FALSE(taken);
  // Ends the run and marks its claim used in one call. MarkUsed is not called in this test, so the
  // state "500 used" at the end comes from here.
  ASSERT_TRUE(store->FinishClaimed(good, Outcome{true, 0, "", true, 10}, kCode, serial, me).Ok());
  // A failed chip keeps its claim for this station's next press: the
  // line's server gives no claim back.
  ASSERT_TRUE(store->Claim(kCode, 500, me, serial).Ok());
  ASSERT_INVARIANT_EQ(serial, 501u);
  RecordId failed = 0;
  ASSERT_TRUE(store->BeginAttempt(MakeAttempt(serial, "2024-05-01T08:00:01.000Z"), failed).Ok());
  // The failed run is finished, but claim 501 stays open under this identity. That is why the next
  // claim gets 501 again and the counter does not move on to 502.
  ASSERT_TRUE(store->FinishReturned(failed, Outcome{false, 1, "no chip", false, 10}, kCode, serial, me).Ok());
  ASSERT_TRUE(store->Claim(kCode, 500, me, serial).Ok());
  EXPECT_INVARIANT_EQ(serial, 501u);
  EXPECT_EQ(store->FinishAttempt(failed, Outcome{true, 0, "", true, 10}).code, StoreCode::AlreadyFinished);

  const std::string code = "'" + CodeText(kCode) + "'";
  // Uses the station id and session that hold claim 501 and changes only the computer, so the
  // computer's name alone must be enough to be turned away.
  const std::string useOthers =
      "SELECT tesvar_use_claim(" + code + ", 501, 'LINE-2', 'C:\\Tesvar', '0123456789abcdef0123456789abcdef', 1)";
  // The same station in session 2, asking to start at 0: neither the open claim of session 1 nor
  // an earlier number may be handed out.
  const std::string reuse =
      "SELECT tesvar_claim(" + code + ", 0, 'LINE-1', 'C:\\Tesvar', '0123456789abcdef0123456789abcdef', 2)";
  // Attempts on the records, their trigger, the counter, the claims, the functions and the audit
  // trail. Even reading serial_claims is refused, so the station reaches its claims through the
  // server's functions.
  const std::string refused[] = {
      "DELETE FROM runs",
      "TRUNCATE runs",
      "UPDATE runs SET result = 'failed'",
      "UPDATE runs SET serial = 9",
      "ALTER TABLE runs DISABLE TRIGGER runs_kept",
      "DROP TRIGGER runs_kept ON runs",
      "UPDATE serial_counters SET next_serial = 0",
      "DELETE FROM serial_counters",
      "UPDATE serial_claims SET state = 'open'",
      "DELETE FROM serial_claims",
      "INSERT INTO serial_claims (code, serial, computer, folder, state) VALUES ('x', 1, 'a', 'b', 'open')",
      "SELECT * FROM serial_claims",
      "CREATE OR REPLACE FUNCTION tesvar_use_claim(p_code text, p_serial bigint, p_computer text, p_folder text,"
      " p_station_id text, p_session_id bigint) RETURNS boolean LANGUAGE sql AS 'SELECT true'",
      "DROP FUNCTION tesvar_claim(text, bigint, text, text, text, bigint)",
      "UPDATE audit_events SET new_value = 'x'",
      "DELETE FROM audit_events",
  };
  // Only the failure is checked, not its cause, so a statement added to the list has to be valid
  // SQL for its refusal to show a missing right.
  for (const std::string& sql : refused) {
    std::string answer;
    EXPECT_FALSE(TryQuery(station, sql.c_str(), answer).Ok()) << sql;
  }
  // Another station's claim is not this one's to use.
  std::string answer;
  ASSERT_TRUE(TryQuery(station, useOthers.c_str(), answer).Ok());
  // The call itself succeeds and answers false. Both spellings are accepted because a boolean may
  // arrive as either text.
  EXPECT_TRUE(answer == "0" || answer == "f") << answer;
  // A claim by another session steps the counter forward, never back.
  ASSERT_TRUE(TryQuery(station, reuse.c_str(), answer).Ok());
  // 500 is used and 501 is held open by session 1, so session 2 gets the next number, and the
  // counter then stands at 503.
  EXPECT_EQ(answer, "502");

  // The dashboard's questions, and the serial numbers the server's trigger
  // kept for the station, which may not write them itself.
  std::vector<SerialTally> tallies;
  ASSERT_TRUE(store->TallySerials(5, tallies).Ok());
  ASSERT_EQ(tallies.size(), 1u);
  EXPECT_INVARIANT_EQ(tallies[0].used, 1u);
  // The failed 501 is listed as a gap even though it lies above 500, the only number used. 502 was
  // claimed but has no run, so it is not listed.
  EXPECT_EQ(tallies[0].gaps, std::vector<uint64_t>{501});
  std::vector<SiteLatest> latest;
  ASSERT_TRUE(store->LatestPerSite(latest).Ok());
  ASSERT_EQ(latest.size(), 1u);
  // Both runs carry the same computer and writer, so they share one site, and the failed run is
  // one second later than the ok one.
  EXPECT_EQ(latest[0].result, RunResult::Failed);
  for (const char* sql : {"UPDATE serial_totals SET used = 0", "DELETE FROM serial_use"}) {
    EXPECT_FALSE(TryQuery(station, sql, answer).Ok()) << sql;
  }

  // The owner looks at the tables after all the refused statements: two runs with their results,
  // the counter and the three claims must be just what the permitted calls left.
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT count(*) FROM runs"), std::vector<std::string>{"2"});
  EXPECT_EQ(OwnerQuery(db, "SELECT result FROM runs ORDER BY id"), (std::vector<std::string>{"ok", "failed"}));
  EXPECT_EQ(OwnerQuery(db, "SELECT next_serial FROM serial_counters"), std::vector<std::string>{"503"});
  EXPECT_INVARIANT_EQ(OwnerQuery(db, "SELECT serial || ' ' || state FROM serial_claims ORDER BY serial"),
                      (std::vector<std::string>{"500 used", "501 open", "502 open"}));
}

}  // namespace
}  // namespace tesvar::records::linemode
