// TesvarCmd records archive on a records file of many old records: refused
// while a station runs, killed at a random moment and run again, it loses no
// record and copies none twice, and the guard still refuses an archived
// serial number.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "invariant.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using ArchiveTest = EnglishStationTest;

// The old records of the fixture; a person measuring a million sets
// TESVAR_ARCHIVE_RECORDS=1000000.
int64_t OldRecords() {
  // AddOldRecords numbers its rows from 0, and the test below relies on rows 3, 5 and 7, so the
  // count must be at least 8. At ten seconds a row, up to 1304640 rows fit before 2025-06-01, the
  // date the archive cuts at.
  const char* given = std::getenv("TESVAR_ARCHIVE_RECORDS");
  return given != nullptr ? std::atoll(given) : 100000;
}

// Far above the serial numbers from 100 on that the stations here program, so copies and real
// records do not meet. The projects with serial numbers 1000005 and 1000007 are written as
// literals and must move with it.
constexpr int64_t kFirstOldSerial = 1000000;

// One number asked of the live file, with the archive attached as "a" when given.
int64_t Number(const fs::path& live, const fs::path& archive, const char* sql) {
  // Stays -1 when the file, the attach or the statement fails, which no count can equal, so a
  // failed query fails the comparison of its caller.
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  int64_t value = -1;
  // Opened without the create flag: a missing file is an error here, not a new empty database.
  if (sqlite3_open_v2(live.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Another process may still hold a lock on the file; SQLite then retries for up to ten seconds
    // before it gives up.
    sqlite3_busy_timeout(db, 10000);
    const std::string attach = "ATTACH DATABASE '" + archive.string() + "' AS a";
    // An empty archive path skips the attach; SQL that names "a" then does not prepare, and the
    // answer is -1.
    if ((archive.empty() || sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) &&
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      value = sqlite3_column_int64(s, 0);
    }
  }
  // The statement goes first, since sqlite3_close refuses to close a connection with a statement
  // left open. Both calls accept null.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return value;
}

// Copies of the first record made in SQL, ten seconds apart from the start
// of 2025, serial numbers from kFirstOldSerial on; every twentieth failed,
// and one attempt without an outcome, which stays.
bool AddOldRecords(const fs::path& live, int64_t count) {
  sqlite3* db = nullptr;
  if (sqlite3_open(live.string().c_str(), &db) != SQLITE_OK) return false;
  // The recursion yields i from 0 to count - 1, so count rows: for 100000 the last i is 99999. Row
  // 3 has no outcome, rows 7, 27, 47 and so on failed. The other columns come from the record with
  // the lowest id, so the file must hold one already. One transaction keeps the insert quick, and
  // it is all or nothing.
  const std::string copies =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count - 1) + ")"
      " INSERT INTO runs (time_utc, computer, user_name, version, project, mcu, package, writer_name, writer_kind,"
      " writer_port, writer_identity, code, serial, serial_text, serial_format, result, error, message, downloaded,"
      " duration_ms, station_id, fingerprint)"
      " SELECT strftime('%Y-%m-%dT%H:%M:%fZ', '2025-01-01', '+' || (i * 10) || ' seconds'), computer, user_name,"
      " version, project, mcu, package, writer_name, writer_kind, writer_port, writer_identity, code,"
      " " + std::to_string(kFirstOldSerial) + " + i, CAST(" + std::to_string(kFirstOldSerial) + " + i AS TEXT),"
      " serial_format, CASE WHEN i = 3 THEN NULL WHEN i % 20 = 7 THEN 'failed' ELSE 'ok' END,"
      " CASE WHEN i = 3 THEN NULL ELSE error END, message, downloaded, duration_ms, station_id, fingerprint"
      " FROM n, (SELECT * FROM runs ORDER BY id LIMIT 1);"
      "COMMIT;";
  const bool added = sqlite3_exec(db, copies.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // The message belongs to the connection and has to be read before the close.
  if (!added) ADD_FAILURE() << sqlite3_errmsg(db);
  sqlite3_close(db);
  return added;
}

// With the default size the file holds 100003 records, of which 99999 are to move. The station
// that is killed in between adds some more, so the count that must be kept is taken after it, and
// each later step is held against that one number.
TEST_F(ArchiveTest, AKilledArchiveRunAgainLosesNothingAndTheGuardRefusesAnArchivedSerial) {
  StationFolder folder("records_archive");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
  folder.QuickBench(L"0");
  ASSERT_TRUE(folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=00000000CAFEF00D", L"SerialNumber=100",
                                               L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  // These three give AddOldRecords the record it copies, so they come first.
  const CommandResult today = RunTesvarCmd(folder, L"program --project Lot.wqf --count 3");
  ASSERT_EQ(today.exitCode, 0u) << today.err;
  const fs::path live = folder.Dir() / L"Production.db";
  const fs::path archive = folder.Dir() / L"Archive 2025.db";
  const int64_t old = OldRecords();
  ASSERT_TRUE(AddOldRecords(live, old));
  const int64_t total = Number(live, {}, "SELECT count(*) FROM runs");
  ASSERT_EQ(total, old + 3);
  const int64_t moving = Number(live, {}, "SELECT count(*) FROM runs WHERE time_utc < '2025-06-01' AND result IS NOT NULL");
  // One less than the copies: the attempt without an outcome does not move, and the three of today
  // are too new.
  ASSERT_EQ(moving, old - 1);
  const std::wstring command = L"records archive --before 2025-06-01 \"" + archive.wstring() + L"\"";

  {
    // A station that runs keeps the archive away.
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"300");
    // Forty chips at 300 ms each take at least 12 seconds, time enough to try the archive while
    // the station is at work.
    const HANDLE running = StartTesvarCmd(folder, L"program --project Lot.wqf --count 40");
    ASSERT_NE(running, nullptr);
    const Reaper reaper{running};
    // Three chips are in the log from the first run, so the fourth shows that this station is
    // programming.
    ASSERT_TRUE(WaitFor([&] { return ReadChipLog(folder, "chip").size() >= 4; }, 60s));
    const CommandResult refused = RunTesvarCmd(folder, command);
    EXPECT_EQ(refused.exitCode, 3u) << refused.err;
    EXPECT_NE(refused.err.find("A station is using the production records"), std::string::npos) << refused.err;
    TerminateProcess(running, 9);
    WaitForSingleObject(running, 10000);
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"0");
  }
  // How many chips the station recorded before it was killed varies, so the records are counted
  // anew.
  const int64_t withStation = Number(live, {}, "SELECT count(*) FROM runs");
  ASSERT_GT(withStation, total);

  // Killed at a random moment of its work.
  unsigned killMs = std::random_device{}() % 12000;
  // The random value lies between 0 and 11999 ms. It is printed and flushed before the archive
  // starts, so a failed run can be repeated with the same delay.
  if (const char* replay = std::getenv("TESVAR_ARCHIVE_KILL_MS")) killMs = static_cast<unsigned>(std::atoi(replay));
  std::printf("TESVAR_REPLAY TESVAR_ARCHIVE_KILL_MS=%u\n", killMs);
  std::fflush(stdout);
  {
    const HANDLE first = StartTesvarCmd(folder, command);
    ASSERT_NE(first, nullptr);
    const Reaper reaper{first};
    // An archive that had ended by then is accepted too: the terminate does nothing to it and the
    // checks below hold for both.
    const bool ended = WaitForSingleObject(first, killMs) == WAIT_OBJECT_0;
    TerminateProcess(first, 9);
    WaitForSingleObject(first, 10000);
    std::printf("archive %s after %u ms\n", ended ? "had ended" : "killed", killMs);
  }
  // Every record is in one of the files at least, whatever the moment.
  const bool archiveMade =
      fs::exists(archive) && Number(live, archive, "SELECT count(*) FROM a.sqlite_schema WHERE name = 'runs'") == 1;
  // The kill can come before the archive file or its table exists; asking for a.runs would then
  // give -1, so the table is looked for first.
  std::printf("after the kill: %lld live, %lld archived\n", static_cast<long long>(Number(live, {}, "SELECT count(*) FROM runs")),
              static_cast<long long>(archiveMade ? Number(live, archive, "SELECT count(*) FROM a.runs") : 0));
  if (archiveMade) {
    // UNION counts an id found in both files once. A record copied but not yet deleted is
    // therefore no error at this point, while a lost one lowers the count.
    EXPECT_INVARIANT_EQ(withStation,
                        Number(live, archive, "SELECT count(*) FROM (SELECT id FROM main.runs UNION SELECT id FROM a.runs)"));
  } else {
    EXPECT_INVARIANT_EQ(withStation, Number(live, {}, "SELECT count(*) FROM runs"));
  }

  // The same command with the same archive file has to finish what the killed one began.
  const CommandResult again = RunTesvarCmd(folder, command, 600s);
  ASSERT_TRUE(again.finished);
  ASSERT_EQ(again.exitCode, 0u) << again.err;
  EXPECT_NE(again.out.find("Records moved into the archive file: "), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("Time taken: "), std::string::npos) << again.out;
  std::printf("%s", again.out.c_str());
  // Nothing lost, nothing twice: each record in exactly one file.
  EXPECT_INVARIANT_EQ(withStation, Number(live, archive, "SELECT (SELECT count(*) FROM main.runs) + (SELECT count(*) FROM a.runs)"));
  // The sum alone could hide a loss: of ten records, one lost and another kept twice still add up
  // to ten, but only nine ids differ.
  EXPECT_INVARIANT_EQ(withStation,
                      Number(live, archive, "SELECT count(*) FROM (SELECT id FROM main.runs UNION SELECT id FROM a.runs)"));
  EXPECT_EQ(Number(live, archive, "SELECT count(*) FROM a.runs"), moving);
  EXPECT_EQ(Number(live, {}, "SELECT count(*) FROM runs WHERE time_utc < '2025-06-01'"), 1);

  // The guard refuses an archived good serial number.
  ASSERT_TRUE(folder.WriteProject(L"Old.wqf", {L"ManufacturerCode=00000000CAFEF00D", L"SerialNumber=1000005",
                                               L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  // Serial number 1000005 is row 5, which is "ok". The chip log must not grow, so the refusal has
  // to come before a chip is touched.
  const size_t chips = ReadChipLog(folder, "chip").size();
  const CommandResult guarded = RunTesvarCmd(folder, L"program --project Old.wqf");
  EXPECT_EQ(guarded.exitCode, 6u) << guarded.err;
  EXPECT_NE(guarded.err.find("Serial number 1000005 has already been programmed"), std::string::npos) << guarded.err;
  EXPECT_NE(guarded.err.find("moved to an archive file"), std::string::npos) << guarded.err;
  EXPECT_NE(guarded.err.find("Archive 2025.db"), std::string::npos) << guarded.err;
  EXPECT_INVARIANT_EQ(ReadChipLog(folder, "chip").size(), chips);
  // An archived failed chip's serial number was never programmed: it is free.
  ASSERT_TRUE(folder.WriteProject(L"Failed.wqf", {L"ManufacturerCode=00000000CAFEF00D", L"SerialNumber=1000007",
                                                  L"SnFormat=1", L"AutoIncrement=True", L"VeskPackage=QFN32"}));
  // Row 7 is the first of the failed ones, as 7 % 20 is 7.
  const CommandResult free = RunTesvarCmd(folder, L"program --project Failed.wqf");
  EXPECT_EQ(free.exitCode, 0u) << free.err;
}

// Both refusals come from the command alone, with no station run before. The exit codes differ: 2
// for a date it does not take, 3 for a database it does not archive.
TEST_F(ArchiveTest, AnArchiveOfTodayIsRefusedAndLineModeIsNamed) {
  StationFolder folder("records_archive_refused");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"Production.db");
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t today[16];
  std::swprintf(today, 16, L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  const CommandResult recent = RunTesvarCmd(folder, std::wstring(L"records archive --before ") + today + L" a.db");
  EXPECT_EQ(recent.exitCode, 2u) << recent.err;
  EXPECT_NE(recent.err.find("only records at least a day old are archived"), std::string::npos) << recent.err;
  EXPECT_FALSE(fs::exists(folder.Dir() / L"a.db"));

  // The date is now an old one, so the refusal can only come from the database setting.
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", L"DSN=TesvarLine");
  const CommandResult line = RunTesvarCmd(folder, L"records archive --before 2025-06-01 a.db");
  EXPECT_EQ(line.exitCode, 3u) << line.err;
  EXPECT_NE(line.err.find("archive the line's server with the database's own tools"), std::string::npos) << line.err;
}

}  // namespace
}  // namespace tesvar::e2e
