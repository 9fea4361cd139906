// Benchmark: chips per second of TesvarCmd gang with 1, 2, 4 and 8 (or the
// given) simulated writers, with a 500 ms writer cycle and with none, the
// ratio to one site, and the start-up apart: from the gang's start to its
// last site's first chip. Run by tools/gang-bench.sh, never by the tests.
//   gang_bench [chips per site] [sites,sites,...] [cycle ms,cycle ms,...]
//   gang_bench --after-program N: the time to the first chip of a one-site
//   gang after TesvarCmd program programmed N chips on the same records
//   file past the gang's counter, and without them.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "station_harness.h"

namespace tesvar::e2e {
namespace {

// Milliseconds since midnight of a log time "YYYY-MM-DDTHH:MM:SS.mmm".
double LogMs(const std::string& time) {
  const int h = std::stoi(time.substr(11, 2)), m = std::stoi(time.substr(14, 2));
  const double s = std::stod(time.substr(17));
  return (h * 60 + m) * 60000.0 + s * 1000.0;
}

void Bench(StationFolder& folder, int sites, const wchar_t* cycleMs) {
  folder.QuickBench(L"0");
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Action.ExecuteSmartProgramming", L"DelayMs", cycleMs);
  std::wstring ids;
  for (int i = 1; i <= sites; ++i) {
    const std::wstring id = L"B" + std::to_wstring(i);
    const std::wstring section = L"Writer." + id;
    wchar_t identity[41];
    swprintf(identity, 41, L"42454E43480000000000000000000000%08X", i);
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Name", (L"Bench " + std::to_wstring(i)).c_str());
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Kind", L"1");
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Port", (L"USB" + std::to_wstring(i)).c_str());
    folder.SetIniValue(L"ZSystem\\SimWorld.ini", section.c_str(), L"Identity", identity);
    ids += (i > 1 ? L"," : L"") + id;
  }
  folder.SetIniValue(L"ZSystem\\SimWorld.ini", L"Brevant", L"Writers", ids.c_str());
  folder.WriteProject(L"Bench.wqf", {L"ManufacturerCode=0123456789ABCDEF", L"SerialNumber=1", L"SnFormat=1",
                                     L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

struct Figures {
  size_t chips = 0;
  double perSecond = 0;
  double wallSeconds = 0;
  double startUpSeconds = 0;
  DWORD exitCode = 0;
};

std::vector<std::wstring> Split(const wchar_t* list) {
  std::vector<std::wstring> items;
  std::wstring item;
  for (const wchar_t* c = list;; ++c) {
    if (*c == L',' || *c == 0) {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*c == 0) return items;
    } else {
      item += *c;
    }
  }
}

// Milliseconds since midnight, now, as the log's times count them.
double NowMs() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000.0 + t.wMilliseconds;
}

Figures Run(int sites, const wchar_t* cycleMs, int chipsPerSite) {
  StationFolder folder("gang_bench_" + std::to_string(sites));
  Bench(folder, sites, cycleMs);
  const auto started = std::chrono::steady_clock::now();
  const double startedMs = NowMs();
  const CommandResult run =
      RunTesvarCmd(folder, L"gang --project Bench.wqf --count " + std::to_wstring(chipsPerSite), 900s);
  Figures f;
  f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  f.exitCode = run.exitCode;
  // What the gang and its workers said, when it did not end well.
  if (run.exitCode != 0) std::fprintf(stderr, "%s", run.err.c_str());
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  f.chips = chips.size();
  // Each site's own rate between its first and its last chip, summed: the
  // sites' workers start one after another, and the first chip of each
  // also downloads the image.
  std::map<std::string, std::vector<double>> bySite;
  for (const LogFields& chip : chips) bySite[chip.at("writer")].push_back(LogMs(chip.at("time")));
  for (auto& [writer, times] : bySite) {
    std::sort(times.begin(), times.end());
    f.startUpSeconds = std::max(f.startUpSeconds, (times.front() - startedMs) / 1000.0);
    if (times.size() < 2) continue;
    f.perSecond += static_cast<double>(times.size() - 1) * 1000.0 / (times.back() - times.front());
  }
  return f;
}

// Seconds from starting `gang --total 1` until it ended with its chip, on a
// bench whose gang claimed once before and whose single station then
// programmed `programmed` chips.
double FirstChipSeconds(size_t programmed) {
  StationFolder folder("gang_bench_first_" + std::to_string(programmed));
  Bench(folder, 1, L"0");
  const CommandResult claimed = RunTesvarCmd(folder, L"gang --project Bench.wqf --total 1", 300s);
  if (claimed.exitCode != 0) std::fprintf(stderr, "%s", claimed.err.c_str());
  if (programmed > 0) {
    const CommandResult single =
        RunTesvarCmd(folder, L"program --project Bench.wqf --count " + std::to_wstring(programmed), 1800s);
    if (single.exitCode != 0) std::fprintf(stderr, "%s", single.err.c_str());
  }
  const auto started = std::chrono::steady_clock::now();
  const CommandResult run = RunTesvarCmd(folder, L"gang --project Bench.wqf --total 1", 900s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (run.exitCode != 0) std::fprintf(stderr, "%s", run.err.c_str());
  const std::vector<LogFields> chips = ReadChipLog(folder, "chip");
  std::printf("  after %zu chips of program: first chip of the gang (serial %s) in %.2f s, exit code %lu\n",
              programmed, chips.empty() ? "none" : chips.back().at("serial").c_str(), seconds, run.exitCode);
  return seconds;
}

}  // namespace
}  // namespace tesvar::e2e

int wmain(int argc, wchar_t** argv) {
  using namespace tesvar::e2e;
  if (argc > 2 && std::wstring(argv[1]) == L"--after-program") {
    const size_t programmed = static_cast<size_t>(std::max(0, _wtoi(argv[2])));
    for (const size_t chips : {size_t{0}, programmed}) {
      Profile::Clear();
      Profile::Set(L"CurrentLanguage", L"English");
      FirstChipSeconds(chips);
    }
    return 0;
  }
  const int chipsPerSite = argc > 1 ? std::max(2, _wtoi(argv[1])) : 10;
  const std::vector<std::wstring> siteCounts = Split(argc > 2 ? argv[2] : L"1,2,4,8");
  const std::vector<std::wstring> cycles = Split(argc > 3 ? argv[3] : L"500,0");
  for (const std::wstring& cycle : cycles) {
    std::printf("Writer cycle %ls ms, %d chips per site:\n", cycle.c_str(), chipsPerSite);
    double one = 0;
    for (const std::wstring& count : siteCounts) {
      const int sites = std::max(1, _wtoi(count.c_str()));
      Profile::Clear();
      Profile::Set(L"CurrentLanguage", L"English");
      const Figures f = Run(sites, cycle.c_str(), chipsPerSite);
      if (one == 0) one = f.perSecond / sites;
      std::printf("  %2d site(s): %4zu chips, %7.2f chips/s, ratio to one site %5.2f, start-up %5.1f s, wall %6.1f s,"
                  " exit code %lu\n",
                  sites, f.chips, f.perSecond, one > 0 ? f.perSecond / one : 0.0, f.startUpSeconds, f.wallSeconds,
                  f.exitCode);
    }
  }
  return 0;
}
