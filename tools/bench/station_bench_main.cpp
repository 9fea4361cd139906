// Benchmark: the station's own cost per chip. Programs N chips with
// auto-increment on a bench without delays three ways (the libraries alone
// through simdrive, TesvarCmd, and the window by its button) and prints the
// median time between two chips of the writer's log for each, and the
// station's share. Run by tools/station-bench.sh, never by the tests.
//   station_bench <simdrive.exe> [chips]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "gangui/win/gang_window_ids.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

void ZeroDelayBench(StationFolder& folder) {
  folder.QuickBench(L"0");
  folder.WriteProject(L"Bench.wqf", {L"ManufacturerCode=0123456789ABCDEF", L"SerialNumber=1", L"SnFormat=1",
                                     L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

// Milliseconds since midnight of a log time "YYYY-MM-DDTHH:MM:SS.mmm".
double LogMs(const std::string& time) {
  const int h = std::stoi(time.substr(11, 2)), m = std::stoi(time.substr(14, 2));
  const double s = std::stod(time.substr(17));
  return (h * 60 + m) * 60000.0 + s * 1000.0;
}

struct Figures {
  double median = 0;
  double mean = 0;
  size_t chips = 0;
};

// Periods between consecutive chips, the first chip (with its download) left out.
Figures ChipPeriods(const StationFolder& folder) {
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  Figures f;
  f.chips = chips.size();
  if (chips.size() < 3) return f;
  std::vector<double> periods;
  for (size_t i = 2; i < chips.size(); ++i) {
    periods.push_back(LogMs(chips[i].at("time")) - LogMs(chips[i - 1].at("time")));
  }
  f.mean = (LogMs(chips.back().at("time")) - LogMs(chips[1].at("time"))) / static_cast<double>(periods.size());
  std::sort(periods.begin(), periods.end());
  f.median = periods[periods.size() / 2];
  return f;
}

Figures LibrariesAlone(const fs::path& simdrive, int chips) {
  StationFolder folder("bench_libraries");
  ZeroDelayBench(folder);
  std::wstring cmd = L"\"" + simdrive.wstring() + L"\" \"" + (folder.Dir() / L"ZSystem").wstring() +
                     L"\" tesvar0station16 " + std::to_wstring(chips);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(simdrive.wstring().c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(si.hStdOutput);
  return ChipPeriods(folder);
}

Figures CommandLine(int chips) {
  StationFolder folder("bench_command_line");
  ZeroDelayBench(folder);
  const CommandResult run = RunTesvarCmd(folder, L"program --project Bench.wqf --count " + std::to_wstring(chips), 300s);
  if (run.exitCode != 0) std::fprintf(stderr, "TesvarCmd ended with %lu: %s\n", run.exitCode, run.err.c_str());
  return ChipPeriods(folder);
}

// Polls every millisecond: the tests' 20 ms would be measured as the station's.
bool WaitClosely(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// From the click to the counted chip and the button enabled again, as an
// operator (or a handler pressing the button) sees each chip.
Figures Window(int chips) {
  StationFolder folder("bench_window");
  ZeroDelayBench(folder);
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Bench.wqf").wstring());
  StationProcess station(folder);
  const MainWindowPage page(station.WaitForMainWindow());
  page.WaitForEnabled(IDC_PROGRAM_AND_LOCK);
  // Read as the window server holds them: a WM_GETTEXT every millisecond
  // would make the station's own thread answer the bench while it works.
  const HWND counter = GetDlgItem(page.Hwnd(), IDC_SUCCESS_COUNT);
  const HWND button = GetDlgItem(page.Hwnd(), IDC_PROGRAM_AND_LOCK);
  std::vector<double> presses;
  for (int i = 1; i <= chips; ++i) {
    const auto clicked = std::chrono::steady_clock::now();
    page.Click(IDC_PROGRAM_AND_LOCK);
    const std::wstring count = std::to_wstring(i);
    const bool done = WaitClosely([&] {
      wchar_t text[16] = {};
      GetWindowTextW(counter, text, 16);
      return count == text && IsWindowEnabled(button);
    });
    if (i > 1) presses.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count());
    if (!done) {
      std::fprintf(stderr, "the window did not count chip %d; see bench-work\\bench_window_stuck.bmp\n", i);
      SaveScreenshot(page.Hwnd(), "bench_window_stuck");
      break;
    }
  }
  CloseAnsweringSavePrompt(station, page, IDNO);
  Figures f = ChipPeriods(folder);
  if (!presses.empty()) {
    f.mean = 0;
    for (const double p : presses) f.mean += p / static_cast<double>(presses.size());
    std::sort(presses.begin(), presses.end());
    f.median = presses[presses.size() / 2];
  }
  return f;
}

// The gang window's press: from the click to every site's chip counted and
// Program all enabled again, with `sites` writers on the same bench.
Figures GangWindow(int presses, int sites) {
  StationFolder folder("bench_gang_window_" + std::to_string(sites));
  ZeroDelayBench(folder);
  folder.GangBench(sites, L"0");
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Bench.wqf").wstring());
  StationProcess gang(folder, L"TesvarGang.exe", L"");
  HWND window = nullptr;
  // Every socket's button is enabled once its site is ready for a chip.
  const auto allReady = [&] {
    for (int site = 0; site < sites; ++site) {
      if (!IsWindowEnabled(GetDlgItem(window, gangui::TileId(site, gangui::kTileButton)))) return false;
    }
    return true;
  };
  WaitFor(
      [&] {
        for (HWND w : TopLevelWindowsOf(gang.Id())) {
          if (ClassOf(w) == L"TesvarGangWindow") window = w;
        }
        return window != nullptr && allReady();
      },
      60s);
  Figures f;
  if (window == nullptr) {
    std::fprintf(stderr, "the gang window with %d sites did not get ready\n", sites);
    return f;
  }
  const HWND totals = GetDlgItem(window, gangui::kIdTotals);
  const HWND button = GetDlgItem(window, gangui::kIdProgramAll);
  std::vector<double> times;
  for (int i = 1; i <= presses; ++i) {
    const auto clicked = std::chrono::steady_clock::now();
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(gangui::kIdProgramAll, BN_CLICKED), 0);
    const std::wstring good = L"Total: " + std::to_wstring(i * sites) + L" good";
    const bool done = WaitClosely([&] {
      wchar_t text[128] = {};
      GetWindowTextW(totals, text, 128);
      return std::wstring(text).find(good) == 0 && IsWindowEnabled(button) && allReady();
    });
    if (i > 1) times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count());
    if (!done) {
      std::fprintf(stderr, "the gang window did not count press %d\n", i);
      break;
    }
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  gang.WaitForExit(60s);
  f.chips = ReadChipLog(folder, "chip").size();
  if (!times.empty()) {
    for (const double t : times) f.mean += t / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
  }
  return f;
}

void Print(const char* what, const Figures& f, const Figures& libraries) {
  std::printf("%-22s %4zu chips  median %6.2f ms  mean %6.2f ms  station's own cost: median %6.2f ms, mean %6.2f ms\n",
              what, f.chips, f.median, f.mean, f.median - libraries.median, f.mean - libraries.mean);
}

}  // namespace
}  // namespace tesvar::e2e

int wmain(int argc, wchar_t** argv) {
  using namespace tesvar::e2e;
  if (argc < 2) {
    std::fprintf(stderr, "usage: station_bench <simdrive.exe> [chips]\n");
    return 2;
  }
  const int chips = argc > 2 ? std::max(3, _wtoi(argv[2])) : 40;
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  const Figures libraries = LibrariesAlone(argv[1], chips);
  const Figures command = CommandLine(chips);
  // The window counts on from a fresh profile, as an operator's shift does.
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  const Figures window = Window(chips);
  const Figures gangOne = GangWindow(chips, 1);
  const Figures gangFour = GangWindow(chips, 4);
  std::printf("Per chip on the bench without delays, %d chips, auto-increment on:\n", chips);
  std::printf("%-22s %4zu chips  median %6.2f ms  mean %6.2f ms\n", "libraries (simdrive)", libraries.chips,
              libraries.median, libraries.mean);
  Print("TesvarCmd", command, libraries);
  Print("window (button)", window, libraries);
  Print("gang window, 1 site", gangOne, libraries);
  std::printf("%-22s %4zu chips  median %6.2f ms  mean %6.2f ms per press of four chips\n", "gang window, 4 sites",
              gangFour.chips, gangFour.median, gangFour.mean);
  return 0;
}
