// Kills the station at random moments of its runs, the window and TesvarCmd
// in turn, and after each kill checks the production records, the profile
// counts and the writer's log:
//  - no record half-written: every attempt field set, the outcome complete or absent;
//  - the counts against the records: the outcome is committed before the count
//    is written, so a kill can leave at most one finished record uncounted and
//    never a count without its record;
//  - no serial number programmed twice, and every chip programmed has its record.
//   kill_test [kills] [seed]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "res/resource.h"
#include "invariant.h"
#include "run_ledger.h"

namespace tesvar::faults {
namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// What one reading of the database found. `unfinished` counts the records whose result is neither
// "ok" nor "failed", which includes those without a result. The defaults describe a store with no
// records, but `integrity` must be set to "ok" for the checks to pass.
struct Census {
  long ok = 0;
  long failed = 0;
  long unfinished = 0;
  long halfWritten = 0;
  std::vector<Chip> finishedOk;
  std::set<Chip> recorded;  // every attempt's chip, finished or not
  std::string integrity;
};

// Counts the broken records. The five outcome columns must be all NULL (an attempt still open) or
// all set: a row with result 'ok' but duration_ms NULL fits neither branch and is counted, while a
// row with all five NULL is not.
constexpr const char* kHalfWritten =
    "SELECT count(*) FROM runs WHERE time_utc = '' OR computer = '' OR version = '' OR project = '' OR mcu = ''"
    " OR writer_identity = '' OR length(code) <> 16 OR serial_text = ''"
    " OR NOT ((result IS NULL AND error IS NULL AND message IS NULL AND downloaded IS NULL AND duration_ms IS NULL)"
    " OR (result IS NOT NULL AND error IS NOT NULL AND message IS NOT NULL AND downloaded IS NOT NULL"
    " AND duration_ms IS NOT NULL))";

// Runs one statement and hands each row to the callback. Column pointers are valid only until the
// next step, so callbacks must copy what they keep. False, with the reason in `why`, means the
// rows seen so far may not be all of them.
bool Query(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row, std::string& why) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    return false;
  }
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
  sqlite3_finalize(statement);
  if (step != SQLITE_DONE) why = sqlite3_errmsg(db);
  return step == SQLITE_DONE;
}

// The records as the database holds them, read without the station's code.
bool TakeCensus(const StationFolder& folder, Census& c, std::string& why) {
  c = Census{};
  const fs::path file = folder.Dir() / L"Production.db";
  if (!fs::exists(file)) {
    c.integrity = "ok";  // nothing written, nothing damaged
    return true;
  }
  sqlite3* db = nullptr;
  // Opened read-only, so that the check cannot change or create what it is checking.
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "cannot open";
    // SQLite usually hands out a connection even when opening fails, and it has to be closed too;
    // closing a null one does nothing.
    sqlite3_close(db);
    return false;
  }
  // A sound database answers with the single row "ok"; a damaged one gives a row per problem.
  // Joining the rows means that anything but exactly "ok" fails the caller's check. The `ok &&
  // ...` chain below runs no further query after a failure, so `why` keeps the first reason.
  bool ok = Query(db, "PRAGMA integrity_check", [&](sqlite3_stmt* s) {
    c.integrity += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  }, why);
  // A station killed while it first made the store leaves it as empty as no
  // file at all: the making is one transaction, and the next start makes it.
  long objects = 0;
  ok = ok && Query(db, "SELECT count(*) FROM sqlite_schema", [&](sqlite3_stmt* s) {
    objects = sqlite3_column_int64(s, 0);
  }, why);
  // Leaves before the queries on `runs`, which would fail because the table does not exist yet.
  if (ok && objects == 0) {
    sqlite3_close(db);
    return true;
  }
  ok = ok && Query(db, kHalfWritten, [&](sqlite3_stmt* s) { c.halfWritten = sqlite3_column_int64(s, 0); }, why);
  ok = ok && Query(db, "SELECT code, serial, result FROM runs", [&](sqlite3_stmt* s) {
    // The code is stored as hexadecimal text and read in base 16, so "000000000B0BCAFE" becomes
    // 0x0B0BCAFE. SQLite integers are signed; the cast gives serials from 2^63 up their unsigned
    // value back.
    const Chip chip{std::stoull(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), nullptr, 16),
                    static_cast<uint64_t>(sqlite3_column_int64(s, 1))};
    c.recorded.insert(chip);
    // A NULL column comes back as a null pointer, which must not reach std::string; it becomes an
    // empty text and so counts as unfinished.
    const unsigned char* result = sqlite3_column_text(s, 2);
    const std::string r = result ? reinterpret_cast<const char*>(result) : "";
    if (r == "ok") {
      ++c.ok;
      c.finishedOk.push_back(chip);
    } else if (r == "failed") {
      ++c.failed;
    } else {
      ++c.unfinished;
    }
  }, why);
  sqlite3_close(db);
  return ok;
}

// A missing value reads as 0, which is right after Profile::Clear() when no chip has been counted
// yet.
long ProfileCount(const wchar_t* name) {
  const std::optional<std::wstring> v = Profile::Get(name);
  return v ? std::wcstol(v->c_str(), nullptr, 10) : 0;
}

// Works on the caller's handle, which stays the caller's to close, or opens one from the id and
// closes that itself. TerminateProcess gives the process no chance to clean up, and it returns
// before the process is gone; the wait keeps the census from reading files that a dying station
// still holds.
void Kill(DWORD processId, HANDLE process) {
  HANDLE own = process ? process : OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
  if (own == nullptr) return;
  TerminateProcess(own, 9);
  WaitForSingleObject(own, 10000);
  if (!process) CloseHandle(own);
}

// The window, pressed whenever it can be (the guard's question answered OK)
// until `after` has passed since it was ready; then killed. False when it
// never got ready.
bool KillWindow(StationFolder& folder, std::chrono::milliseconds after) {
  StationProcess station(folder);
  const MainWindowPage page = WaitUntilReady(station, 30s);
  if (page.Hwnd() == nullptr) return false;
  const auto killAt = Clock::now() + after;
  while (Clock::now() < killAt) {
    // A wait of 0 ms merely looks whether a box is open. Boxes come before the button, because the
    // station takes no press while a question is open.
    if (const std::optional<MessageBoxPage> box = station.WaitForMessageBox(0ms)) {
      box->Press(box->HasButton(IDOK) ? IDOK : IDYES);
    } else if (page.ItemEnabled(IDC_PROGRAM_AND_LOCK)) {
      page.Click(IDC_PROGRAM_AND_LOCK);
    }
    Sleep(3);
  }
  Kill(station.Id(), nullptr);
  return true;
}

// Here the time runs from the start of the process, so start-up is part of it, unlike KillWindow,
// which counts from the window being ready. The batch is far too long to end by itself within the
// few seconds allowed.
void KillCommandLine(StationFolder& folder, std::chrono::milliseconds after) {
  const HANDLE batch = StartTesvarCmd(folder, L"program --count 100000 --skip-used-serials");
  if (batch == nullptr) return;
  WaitForSingleObject(batch, static_cast<DWORD>(after.count()));
  Kill(0, batch);
  CloseHandle(batch);
}

// Uses one folder, one database and one profile for all kills, so each restart has to cope with
// what the earlier kills left behind. Returns 0 when everything held, 1 on a violation or a window
// that never got ready, 2 when the project could not be written.
int KillTest(int kills, unsigned seed) {
  // The test runner runs a failed kill test again with the same kill times.
  std::printf("TESVAR_REPLAY TESVAR_KILL_SEED=%u\n", seed);
  std::fflush(stdout);
  std::mt19937 random(seed);
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  StationFolder folder("kill_test");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", L"Bench1");
  // The three delays stretch the steps of a chip, so that a kill at a random moment has a fair
  // chance of landing inside any of them.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.DownloadFile", L"DelayMs", L"30");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.DownloadSmartProgrammingSettings", L"DelayMs", L"15");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", L"40");
  // Every fifth chip fails, so that failure counts are at stake too.
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"Result", L"0x1A2B");
  std::wstring every5;
  // Builds "5,10,15" and so on up to 5000, the calls that are to return the failure code set
  // above.
  for (int call = 5; call <= 5000; call += 5) every5 += (every5.empty() ? L"" : L",") + std::to_wstring(call);
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"ResultOn", every5.c_str());
  if (!folder.WriteProject(L"Kill.wqf", {L"ManufacturerCode=000000000B0BCAFE", L"SerialNumber=1", L"SnFormat=1",
                                         L"AutoIncrement=True", L"VeskPackage=QFN32"})) {
    std::fprintf(stderr, "could not write the project\n");
    return 2;
  }
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Kill.wqf").wstring());

  std::uniform_int_distribution<int> windowMs(0, 1500), commandMs(300, 2500);
  long survived = 0, inGap = 0, unfinishedChips = 0, notReady = 0;
  std::vector<std::string> violations;
  // Uncounted and open records stay in the store for good, so their totals grow from kill to kill.
  // What is limited is the growth since the last census, which these two remember.
  long gapBefore = 0, unfinishedBefore = 0;
  for (int k = 1; k <= kills; ++k) {
    const bool window = k % 2 == 1;
    const std::chrono::milliseconds after(window ? windowMs(random) : commandMs(random));
    if (window) {
      if (!KillWindow(folder, after)) ++notReady;
    } else {
      KillCommandLine(folder, after);
    }
    Census c;
    std::string why;
    // Printed at once, so that it stands next to its kill in the output, and kept for the list at
    // the end.
    auto violation = [&](const std::string& what) {
      violations.push_back("kill " + std::to_string(k) + (window ? " (window, " : " (TesvarCmd, ") +
                           std::to_string(after.count()) + " ms): " + what);
      std::printf("VIOLATION " TESVAR_INVARIANT_MARK "%s\n", violations.back().c_str());
    };
    if (!TakeCensus(folder, c, why)) {
      violation("the records do not read: " + why);
      continue;
    }
    const long okCount = ProfileCount(L"OKCount"), failCount = ProfileCount(L"FailCount");
    // Example: 12 ok and 3 failed in the records against 11 and 3 in the profile give gapOk 1,
    // gapFail 0 and gap 1. If the gap was 1 before, this kill lost nothing; if it was 0, it fell
    // between commit and count.
    const long gapOk = c.ok - okCount, gapFail = c.failed - failCount, gap = gapOk + gapFail;
    const std::vector<Chip> chips = LoggedChips(folder);
    bool clean = true;
    auto check = [&](bool holds, const std::string& what) {
      if (!holds) {
        violation(what);
        clean = false;
      }
    };
    check(c.integrity == "ok", "integrity check: " + c.integrity);
    check(c.halfWritten == 0, std::to_string(c.halfWritten) + " records half-written");
    // The two differences are tested separately, because a missing failure record and an uncounted
    // good one would cancel out in the sum.
    check(gapOk >= 0 && gapFail >= 0,
          "a count without its record: profile " + std::to_string(okCount) + " ok, " + std::to_string(failCount) +
              " failed; records " + std::to_string(c.ok) + " ok, " + std::to_string(c.failed) + " failed");
    check(gap - gapBefore == 0 || gap - gapBefore == 1,
          "uncounted finished records went from " + std::to_string(gapBefore) + " to " + std::to_string(gap));
    check(c.unfinished - unfinishedBefore == 0 || c.unfinished - unfinishedBefore == 1,
          "records without outcome went from " + std::to_string(unfinishedBefore) + " to " +
              std::to_string(c.unfinished));
    for (const auto& [chip, n] : Repeated(chips)) check(false, ChipText(chip) + " programmed " + std::to_string(n) + " times");
    for (const Chip& chip : chips) {
      // `recorded` holds open attempts too, since a kill between the programming and its outcome
      // rightly leaves a record without a result.
      if (!c.recorded.count(chip)) check(false, ChipText(chip) + " programmed without a record");
    }
    const std::vector<Chip> logged(chips.begin(), chips.end());
    for (const auto& [chip, n] : Difference(c.finishedOk, logged)) {
      // Only a surplus of ok records is a violation. A logged chip without an ok record may come
      // from a kill before the outcome was committed, and the loop above has already asked for its
      // record.
      if (n > 0) check(false, ChipText(chip) + " recorded ok but never programmed");
    }
    if (gap > gapBefore) ++inGap;
    if (c.unfinished > unfinishedBefore) ++unfinishedChips;
    gapBefore = gap;
    unfinishedBefore = c.unfinished;
    if (clean) ++survived;
    std::printf("kill %3d %-9s after %4lld ms: records %ld ok %ld failed %ld open; profile %ld ok %ld failed; chips %zu\n",
                k, window ? "window" : "TesvarCmd", static_cast<long long>(after.count()), c.ok, c.failed,
                c.unfinished, okCount, failCount, chips.size());
    std::fflush(stdout);
  }
  // The station still programs after the last kill.
  const CommandResult last = RunTesvarCmd(folder, L"program --count 3 --skip-used-serials", 60s);
  // Exit code 1 passes as well as 0, because one of the three chips may be among those set to fail
  // on purpose.
  const bool programsOn = last.exitCode == 0 || last.exitCode == 1;
  if (!programsOn) violations.push_back("after the last kill TesvarCmd ended with " + std::to_string(last.exitCode) + ": " + last.err);

  std::printf("Kill test, seed %u: %d kills, %ld survived with every check holding\n", seed, kills, survived);
  std::printf("  kills between an outcome's commit and its count: %ld (finished records left uncounted)\n", inGap);
  std::printf("  kills that left a record without outcome: %ld\n", unfinishedChips);
  std::printf("  window restarts that never got ready: %ld\n", notReady);
  std::printf("  chips programmed: %zu\n", LoggedChips(folder).size());
  for (const std::string& v : violations) std::printf("VIOLATION " TESVAR_INVARIANT_MARK "%s\n", v.c_str());
  // notReady has its own part in the verdict: a window that never got ready was not killed while
  // working, yet the checks on the records could still hold after it.
  const bool ok = violations.empty() && notReady == 0 && survived == kills;
  std::printf(ok ? "kill test passed\n" : "kill test FAILED\n");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace tesvar::faults

int wmain(int argc, wchar_t** argv) {
  const int kills = argc > 1 ? std::max(1, _wtoi(argv[1])) : 50;
  const wchar_t* replayed = _wgetenv(L"TESVAR_KILL_SEED");
  // A seed on the command line wins over the one in the environment; without either, a random seed
  // is drawn, and KillTest prints it so that the run can be repeated.
  const wchar_t* given = argc > 2 ? argv[2] : replayed;
  const unsigned seed = given ? static_cast<unsigned>(std::wcstoul(given, nullptr, 10)) : std::random_device{}();
  return tesvar::faults::KillTest(kills, seed);
}
