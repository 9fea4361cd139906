// Benchmark: what a handler's cycle costs over the gang's own, four sites
// and no writer delays. The gang's figure is each site's time from one chip
// to its next in `TesvarCmd gang --count N`; the handler's is the time from
// sending START to reading DONE over TCP, one chip per site per cycle, as
// the handler's program sees it. Run by tools/handler-bench.sh, never by
// the tests.
//   handler_bench [cycles] [sites]   (defaults 40 and 4)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "handler_client.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kPort = 18479;

// Milliseconds since midnight of a log time "YYYY-MM-DDTHH:MM:SS.mmm".
double LogMs(const std::string& time) {
  const int h = std::stoi(time.substr(11, 2)), m = std::stoi(time.substr(14, 2));
  return (h * 60 + m) * 60000.0 + std::stod(time.substr(17)) * 1000.0;
}

void Bench(StationFolder& folder, int sites) {
  folder.GangBench(sites, L"0");
  folder.WriteProject(L"Lot.wqf", {L"ManufacturerCode=0123456789ABCDEF", L"SerialNumber=1", L"SnFormat=1",
                                   L"AutoIncrement=True", L"VeskPackage=QFN32"});
}

struct Spread {
  double median = 0, mean = 0;
};

Spread Of(std::vector<double> ms) {
  Spread s;
  if (ms.empty()) return s;
  std::sort(ms.begin(), ms.end());
  s.median = ms[ms.size() / 2];
  for (const double m : ms) s.mean += m / static_cast<double>(ms.size());
  return s;
}

// Each site's intervals from one chip to its next, the first chip (which
// also downloads the image) left out.
Spread GangChip(int sites, int chips) {
  StationFolder folder("handler_bench_gang");
  Bench(folder, sites);
  const CommandResult run = RunTesvarCmd(folder, L"gang --project Lot.wqf --count " + std::to_wstring(chips + 1), 900s);
  if (run.exitCode != 0) std::fprintf(stderr, "gang: exit code %lu\n%s", run.exitCode, run.err.c_str());
  std::map<std::string, std::vector<double>> bySite;
  for (const LogFields& chip : ReadChipLog(folder, "chip")) bySite[chip.at("writer")].push_back(LogMs(chip.at("time")));
  std::vector<double> intervals;
  for (auto& [writer, times] : bySite) {
    std::sort(times.begin(), times.end());
    for (size_t i = 2; i < times.size(); ++i) intervals.push_back(times[i] - times[i - 1]);
  }
  return Of(intervals);
}

// START to DONE of each cycle after the first.
Spread HandlerCycle(int sites, int cycles) {
  StationFolder folder("handler_bench_cycles");
  Bench(folder, sites);
  const HANDLE handler = StartTesvarCmdWritingTo(
      folder, L"handler --project Lot.wqf --listen 127.0.0.1:" + std::to_wstring(kPort), folder.Dir() / L"handler.txt");
  const Reaper reaper{handler};
  HandlerClient client;
  std::vector<double> ms;
  if (!client.Connect(kPort, std::chrono::seconds(60))) {
    std::fprintf(stderr, "handler: no port\n%s", FileText(folder.Dir() / L"handler.txt").c_str());
    return {};
  }
  WaitFor([&] {
    const std::vector<std::string> listed = client.Ask("SITES", "END");
    return static_cast<int>(listed.size()) == sites + 1 &&
           std::all_of(listed.begin(), listed.end() - 1, [](const std::string& l) { return l.ends_with(" ready"); });
  }, std::chrono::seconds(60));
  for (int cycle = 0; cycle <= cycles; ++cycle) {
    const std::string id = "bench-" + std::to_string(cycle);
    const auto started = Clock::now();
    const std::vector<std::string> replies = client.Ask("START " + id + " ALL", "DONE " + id);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (replies.empty() || replies.back() != "DONE " + id + " " + std::to_string(sites) + " 0") {
      std::fprintf(stderr, "cycle %s: %s\n", id.c_str(), replies.empty() ? "no reply" : replies.back().c_str());
      break;
    }
    if (cycle > 0) ms.push_back(took);
  }
  client.Ask("QUIT", "BYE");
  WaitForSingleObject(handler, 60000);
  return Of(ms);
}

}  // namespace
}  // namespace tesvar::e2e

int wmain(int argc, wchar_t** argv) {
  using namespace tesvar::e2e;
  const int cycles = argc > 1 ? std::max(2, _wtoi(argv[1])) : 40;
  const int sites = argc > 2 ? std::max(1, _wtoi(argv[2])) : 4;
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  const Spread gang = GangChip(sites, cycles);
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  const Spread handler = HandlerCycle(sites, cycles);
  std::printf("%d sites, no writer delays, %d chips per site:\n", sites, cycles);
  std::printf("  gang, one chip to the next per site: median %7.1f ms, mean %7.1f ms\n", gang.median, gang.mean);
  std::printf("  handler, START to DONE:              median %7.1f ms, mean %7.1f ms\n", handler.median, handler.mean);
  std::printf("  the cycle's overhead over the gang:  median %7.1f ms, mean %7.1f ms\n", handler.median - gang.median,
              handler.mean - gang.mean);
  return 0;
}
