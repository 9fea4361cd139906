// Benchmark: what a chip, a start and the dashboard cost on a records store
// that holds many old records, for either store kind (an SQLite file, or the
// line's PostgreSQL server by its ODBC connection string). Run by
// tools/records-scale-bench.sh, never by the tests.
//   scale_bench make-store DATABASE
//       opens the store once, so that it holds this station's schema
//   scale_bench run DATABASE FIRST_SERIAL [chips] [starts]   (default 30, 5)
//       the guard's look-up, TesvarCmd program, its start, the window's
//       button, a gang site, and TesvarCmd serve; one Markdown row per figure
// DATABASE is what [Production] Database= holds. Old records of the bench's
// code have serial numbers below FIRST_SERIAL.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_http.h"
#include "records/sqlite_record_store.h"
#include "records/win/odbc_record_store.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using Ms = std::chrono::duration<double, std::milli>;
// Must stay equal to ManufacturerCode in BenchFolder's project: Guard looks serials up under this
// number, while the station's runs write their records under the project's text.
constexpr uint64_t kCode = 0x0123456789ABCDEF;

// Stays all zero when there were no samples, so a row built from it prints zeros over 0.
struct Spread {
  size_t count = 0;
  double median = 0;
  double p99 = 0;
};

// Takes the values by copy because it sorts them. For an even count the median is the upper of the
// two middle values: of 30 values it is index 15, the sixteenth smallest.
Spread SpreadOf(std::vector<double> values) {
  Spread s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.median = values[values.size() / 2];
  // Integer arithmetic picks the rank: 500 values give index 495, but 30 values give 30 * 99 / 100
  // = 29, the last one. Up to 100 samples, p99 is therefore simply the slowest one.
  s.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
  return s;
}

void Row(const char* what, const Spread& s, const char* clock) {
  std::printf("| %s | median %.2f ms, p99 %.2f ms over %zu (%s) |\n", what, s.median, s.p99, s.count, clock);
  // Flushed row by row, so that the figures found so far are out before the next section, which
  // can take many minutes.
  std::fflush(stdout);
}

void Row(const char* what, const std::string& figure) {
  std::printf("| %s | %s |\n", what, figure.c_str());
  std::fflush(stdout);
}

std::string MsText(double ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

// Goes to stderr, as the errors do, so that stdout holds nothing but the Markdown table.
void Progress(const char* what) {
  std::fprintf(stderr, "scale_bench: %s\n", what);
}

std::string Narrow(const std::wstring& text) {
  // A length of -1 makes the conversion count the terminating zero too, so the buffer has room for
  // it and pop_back() takes it off again: "AB" needs 3 bytes here and ends as 2.
  std::string narrow(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.pop_back();
  return narrow;
}

// Decides the store kind for OpenStore by finding one of these two keywords anywhere in the text,
// spelled in exactly this case; anything else is taken as the path of an SQLite file.
bool LineMode(const std::wstring& database) {
  return database.find(L"Driver=") != std::wstring::npos || database.find(L"DSN=") != std::wstring::npos;
}

records::StoreStatus OpenStore(const std::wstring& database, std::unique_ptr<records::RecordStore>& store) {
  if (!LineMode(database)) return records::OpenSqliteRecordStore(Narrow(database), {}, store);
  std::unique_ptr<records::OdbcRecordStore> line;
  const records::StoreStatus status = records::OdbcRecordStore::Open(Narrow(database), {}, line);
  // Handed over whether or not the opening succeeded, so callers go by the returned status and not
  // by whether the pointer is set.
  store = std::move(line);
  return status;
}

// Milliseconds since midnight of a log time "YYYY-MM-DDTHH:MM:SS.mmm".
double LogMs(const std::string& time) {
  // The fixed offsets are hours at 11, minutes at 14, and seconds with their fraction from 17 to
  // the end. "10:02:03.250" gives 602 * 60000 + 3250 = 36123250.
  const int h = std::stoi(time.substr(11, 2)), m = std::stoi(time.substr(14, 2));
  return (h * 60 + m) * 60000.0 + std::stod(time.substr(17)) * 1000.0;
}

// The writer's log: from one chip to the next, press, guard, claim, attempt,
// outcome and the figures after it included. The first two chips (the
// image's download, the first look at the store) are left out.
std::vector<double> ChipPeriods(const StationFolder& folder) {
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  std::vector<double> periods;
  // Starts with the time from the second chip to the third, so n logged chips give n - 2 periods.
  // Callers program chips + 2 for that reason: 32 chips in the log give the 30 periods asked for.
  // Fewer than three chips give none.
  for (size_t i = 2; i < chips.size(); ++i) periods.push_back(LogMs(chips[i].at("time")) - LogMs(chips[i - 1].at("time")));
  return periods;
}

// The station's own duration_ms of each chip it printed with --json, the
// first two left out as above.
std::vector<double> ReportedDurations(const std::string& json) {
  std::vector<double> durations;
  size_t at = 0;
  for (size_t line = 0; (at = json.find("\"duration_ms\":", at)) != std::string::npos; ++line) {
    // 14 is the length of the key with its quotes and colon. The step puts `at` on the number,
    // where atof stops at the first character that is not part of it, and keeps the next search
    // from finding the same key again.
    at += 14;
    if (line >= 2) durations.push_back(std::atof(json.c_str() + at));
  }
  return durations;
}

// Points a folder at the shared database and gives it a project that counts up from firstSerial.
// All folders write to the same store under the same code, so Run gives the folders that program
// their own starting serials, 1000 apart; a folder must use fewer than 1000 or it runs into the
// next one's.
void BenchFolder(StationFolder& folder, const std::wstring& database, uint64_t firstSerial) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Database", database.c_str());
  folder.WriteProject(L"Bench.wqf", {L"ManufacturerCode=0123456789ABCDEF",
                                     L"SerialNumber=" + std::to_wstring(firstSerial), L"SnFormat=1",
                                     L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

// A false result makes the caller leave its own section without the remaining rows; Run still goes
// on with the next section.
bool Succeeded(const CommandResult& run, const char* what) {
  if (run.exitCode == 0) return true;
  std::fprintf(stderr, "%s ended with %lu: %s\n", what, run.exitCode, run.err.c_str());
  return false;
}

void Guard(const std::wstring& database, uint64_t firstSerial) {
  Progress("the guard's look-up");
  std::unique_ptr<records::RecordStore> store;
  const auto opening = std::chrono::steady_clock::now();
  if (const records::StoreStatus s = OpenStore(database, store); !s.Ok()) {
    std::fprintf(stderr, "open: %s\n", s.reason.c_str());
    return;
  }
  Row("the bench opening the store in its own process", MsText(Ms(std::chrono::steady_clock::now() - opening).count()));
  // The fixed seed makes the bench look up the same old serials on each run with the same
  // FIRST_SERIAL, so that runs on different stores can be compared.
  std::mt19937_64 random(7);
  std::vector<double> used, unused;
  std::optional<records::ProgrammedChip> found;
  for (int i = 0; i < 500; ++i) {
    // Old and unused serials take turns, so that a change in the machine's load or in the store's
    // caches during the loop touches both figures alike.
    for (const bool old : {true, false}) {
      // With FIRST_SERIAL 1000000 the old serials fall in 1 to 999000 and the unused ones are
      // 1100000 to 1100499, far above what the station's runs below will program. The max keeps
      // the divisor from being zero.
      const uint64_t serial = old ? 1 + random() % std::max<uint64_t>(1, firstSerial - 1000) : firstSerial + 100000 + i;
      const auto start = std::chrono::steady_clock::now();
      if (!store->FindProgrammed(kCode, serial, found).Ok()) return;
      (old ? used : unused).push_back(Ms(std::chrono::steady_clock::now() - start).count());
    }
  }
  Row("guard look-up, an old serial of the code", SpreadOf(used), "bench's clock");
  Row("guard look-up, a serial never used", SpreadOf(unused), "bench's clock");
}

void Program(StationFolder& folder, int chips, int starts) {
  Progress("TesvarCmd program");
  const CommandResult run =
      RunTesvarCmd(folder, L"program --project Bench.wqf --json --count " + std::to_wstring(chips + 2), 1800s);
  if (!Succeeded(run, "program")) return;
  // Read before the single starts below: their chips go to the same folder's log, and the periods
  // between them would contain whole process starts.
  Row("`TesvarCmd program`, per chip", SpreadOf(ChipPeriods(folder)), "writer's log, chip to chip");
  Row("`TesvarCmd program`, its duration_ms", SpreadOf(ReportedDurations(run.out)), "station's --json");
  Progress("TesvarCmd program --count 1, start to end");
  std::vector<double> walls;
  for (int i = 0; i < starts; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult one = RunTesvarCmd(folder, L"program --project Bench.wqf --count 1", 600s);
    // The time is stored before the exit code is checked, but a failed start returns before the
    // row is printed, so it never reaches a figure.
    walls.push_back(Ms(std::chrono::steady_clock::now() - start).count());
    if (!Succeeded(one, "program --count 1")) return;
  }
  Row("start with one chip (`program --count 1`)", SpreadOf(walls), "bench's clock, process start to end");
}

// The condition is tested before the deadline, so one that already holds returns true at once even
// with a limit of zero. The 1 ms pause bounds how much the polling itself adds to a measured time.
bool WaitClosely(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

void Window(StationFolder& folder, int chips) {
  Progress("the window's button");
  // The window counts on from a fresh profile, as an operator's shift does.
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Bench.wqf").wstring());
  // The profile has to be filled before this line, because the station finds its language and
  // project there when it starts.
  StationProcess station(folder);
  const MainWindowPage page = WaitUntilReady(station, 600s);
  if (page.Hwnd() == nullptr) {
    std::fprintf(stderr, "the window did not get ready: %s\n", station.Describe().c_str());
    return;
  }
  // The poll below reads this control with GetWindowTextW, which for a window of another process
  // returns the text the system holds and sends no message. The station's thread is thus not made
  // to answer the bench while it works.
  const HWND counter = GetDlgItem(page.Hwnd(), IDC_SUCCESS_COUNT);
  const HWND button = GetDlgItem(page.Hwnd(), IDC_PROGRAM_AND_LOCK);
  std::vector<double> presses;
  for (int i = 1; i <= chips + 2; ++i) {
    const auto clicked = std::chrono::steady_clock::now();
    page.Click(IDC_PROGRAM_AND_LOCK);
    // The profile was cleared above, so the counter starts from nothing and must show exactly i
    // after press i. The button must be enabled again as well, or the next click would meet a
    // disabled control.
    const std::wstring count = std::to_wstring(i);
    const bool done = WaitClosely(
        [&] {
          wchar_t text[16] = {};
          GetWindowTextW(counter, text, 16);
          return count == text && IsWindowEnabled(button);
        },
        120s);
    // A press that timed out is not added to the figures; the row still appears, over the presses
    // that were completed before it.
    if (!done) {
      std::fprintf(stderr, "the window did not count chip %d\n", i);
      SaveScreenshot(page.Hwnd(), "scale_window_stuck");
      break;
    }
    if (i > 2) presses.push_back(Ms(std::chrono::steady_clock::now() - clicked).count());
  }
  CloseAnsweringSavePrompt(station, page, IDNO);
  Row("the window's button, per chip", SpreadOf(presses), "bench's clock, click to the chip counted");
}

// The bench in this folder has one site, so the writer's log holds a single sequence of chips and
// ChipPeriods means the same here as in Program.
void Gang(StationFolder& folder, int chips) {
  Progress("a gang site");
  const CommandResult run =
      RunTesvarCmd(folder, L"gang --project Bench.wqf --json --count " + std::to_wstring(chips + 2), 1800s);
  if (!Succeeded(run, "gang")) return;
  Row("`TesvarCmd gang`, one site, per chip", SpreadOf(ChipPeriods(folder)), "writer's log, chip to chip");
  Row("`TesvarCmd gang`, its duration_ms", SpreadOf(ReportedDurations(run.out)), "station's --json");
}

std::string LocalDay(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string AnswerText(const bench::HttpAnswer& a) {
  if (!a.answered) return "no answer";
  char text[96];
  std::snprintf(text, sizeof text, "%.1f ms (status %d, %.1f kB)", a.ms, a.status, a.bytes / 1000.0);
  return text;
}

// The dashboard runs in one folder while the new chips are programmed from another. What they
// share is the database, so an update shown by `/figures` has to come through the store.
void Serve(StationFolder& folder, StationFolder& programming) {
  Progress("TesvarCmd serve");
  const uint16_t port = bench::FreePort();
  const auto started = std::chrono::steady_clock::now();
  const Reaper serve{StartTesvarCmd(folder, L"serve --listen 127.0.0.1:" + std::to_wstring(port))};
  // The wait also ends when the process has exited, so a serve that fails at its start is reported
  // at once and not after 600 s. Either event makes the wait true, which is why the port is asked
  // once more.
  if (!WaitClosely([&] { return bench::Listening(port) || WaitForSingleObject(serve.process, 0) == WAIT_OBJECT_0; },
                   600s) ||
      !bench::Listening(port)) {
    std::fprintf(stderr, "TesvarCmd serve did not listen\n");
    return;
  }
  Row("`serve`, start to listening", MsText(Ms(std::chrono::steady_clock::now() - started).count()));
  Row("dashboard's first view: `/`", AnswerText(bench::TimedGet(port, "/")));
  Row("dashboard's first view: `/figures`", AnswerText(bench::TimedGet(port, "/figures")));
  std::vector<double> updates;
  for (int i = 0; i < 5; ++i) {
    // The programming run lies outside the figure: what is kept is a.ms, the time of the request
    // that follows it.
    if (!Succeeded(RunTesvarCmd(programming, L"program --project Bench.wqf --count 1", 600s), "program")) return;
    const bench::HttpAnswer a = bench::TimedGet(port, "/figures");
    if (!a.answered || a.status != 200) return;
    updates.push_back(a.ms);
  }
  Row("dashboard's update after a chip: `/figures`", SpreadOf(updates), "bench's clock");
  const std::time_t now = std::time(nullptr);
  // 30 * 86400 seconds is 30 days back. The store should hold old records of that day, or the two
  // requests for it time an empty report.
  const std::string today = LocalDay(now), old = LocalDay(now - 30 * 86400);
  Progress("the lot reports");
  Row("lot report of today (the bench's chips): `/report`",
      AnswerText(bench::TimedGet(port, "/report?from=" + today + "&to=" + today)));
  // The joined text is a temporary, which lives until the end of this whole statement, so the
  // pointer from c_str() is still valid inside Row.
  Row(("lot report of a day of old records (" + old + "): `/report`").c_str(),
      AnswerText(bench::TimedGet(port, "/report?from=" + old + "&to=" + old)));
  Row("the same day's chips: `/report.csv`", AnswerText(bench::TimedGet(port, "/report.csv?from=" + old + "&to=" + old)));
}

// Guard goes first, before this run has programmed anything. The `program` folder stays alive to
// the end because Serve programs its update chips there, and Serve comes last so that today's lot
// report has chips to show. The result is 0 even when a section gave up; missing rows and stderr
// tell of that.
int Run(const std::wstring& database, uint64_t firstSerial, int chips, int starts) {
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  std::printf("| what | figure |\n|---|---|\n");
  Guard(database, firstSerial);

  StationFolder program("scale_program");
  program.QuickBench(L"0");
  BenchFolder(program, database, firstSerial);
  Program(program, chips, starts);

  StationFolder window("scale_window");
  window.QuickBench(L"0");
  BenchFolder(window, database, firstSerial + 1000);
  Window(window, chips);

  StationFolder gang("scale_gang");
  gang.GangBench(1, L"0");
  BenchFolder(gang, database, firstSerial + 2000);
  Gang(gang, chips);

  // Gets no writer bench, since this folder only serves the dashboard.
  StationFolder serve("scale_serve");
  BenchFolder(serve, database, firstSerial);
  Serve(serve, program);
  return 0;
}

}  // namespace
}  // namespace tesvar::e2e

// Exit codes: 0 for a finished command, 1 when make-store cannot open the store, 2 for wrong
// arguments.
int wmain(int argc, wchar_t** argv) {
  using namespace tesvar::e2e;
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"make-store" && argc == 3) {
    std::unique_ptr<tesvar::records::RecordStore> store;
    const tesvar::records::StoreStatus status = OpenStore(argv[2], store);
    if (!status.Ok()) std::fprintf(stderr, "make-store: %s\n", status.reason.c_str());
    return status.Ok() ? 0 : 1;
  }
  if (command == L"run" && argc >= 4) {
    const uint64_t first = std::wcstoull(argv[3], nullptr, 10);
    // _wtoi gives 0 for text that is no number, so such an argument, like one that is too small,
    // ends as the minimum of 3 chips or 1 start.
    const int chips = argc > 4 ? std::max(3, _wtoi(argv[4])) : 30;
    const int starts = argc > 5 ? std::max(1, _wtoi(argv[5])) : 5;
    return Run(argv[2], first, chips, starts);
  }
  std::fprintf(stderr,
               "usage: scale_bench make-store DATABASE\n"
               "       scale_bench run DATABASE FIRST_SERIAL [chips] [starts]\n");
  return 2;
}
