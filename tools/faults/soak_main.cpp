// Soak under writer chaos: the window programs chips with auto-increment,
// its button pressed as soon as it is enabled, while the simulated bench
// plugs and unplugs both writers (the one in use too) every few tens of
// milliseconds. Afterwards it compares the window's counts, the writer's log
// and the production records, and prints the figures. Run by
// tools/soak.sh, never by the tests.
//   soak [minutes] [seed]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "res/resource.h"
#include "run_ledger.h"

namespace tesvar::faults {
namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

constexpr auto kPressBound = 30s;       // a press that has not ended by then is stuck
constexpr UINT kAnswerBoundMs = 5000;   // WM_NULL unanswered that long: the window hangs

struct Figures {
  long presses = 0;
  long pressesStuck = 0;
  long pressesDropped = 0;
  double longestPressMs = 0;
  long pings = 0;
  long pingsUnanswered = 0;
  double slowestPingMs = 0;
  long plugEvents = 0;
  std::map<std::wstring, long> messageBoxes;  // first line of each box shown
};

// The bench: both writers, short actions, and plug and unplug events for the
// whole soak and a minute beyond, each toggling one writer.
long ChaosBench(StationFolder& folder, double minutes, std::mt19937& random) {
  folder.SetIniValue(L"Setting.ini", L"Production", L"Records", L"on");
  const wchar_t* world = L"ZSystem\\SimWorld.ini";
  folder.SetIniValue(world, L"Brevant", L"Writers", L"Bench1,Bench2");
  folder.SetIniValue(world, L"Action.DownloadFile", L"DelayMs", L"40");
  folder.SetIniValue(world, L"Action.DownloadSmartProgrammingSettings", L"DelayMs", L"20");
  folder.SetIniValue(world, L"Action.ExecuteSmartProgramming", L"DelayMs", L"60");
  std::wstring events = L"\r\n[Events]\r\n";
  bool attached[2] = {true, true};
  const long endMs = static_cast<long>((minutes + 1.0) * 60000.0);
  std::uniform_int_distribution<int> gap(15, 90), writer(0, 1);
  long count = 0;
  for (long at = gap(random); at < endMs; at += gap(random)) {
    const int w = writer(random);
    attached[w] = !attached[w];
    events += L"E" + std::to_wstring(++count) + L"=" + std::to_wstring(at) + (attached[w] ? L",plug," : L",unplug,") +
              (w == 0 ? L"Bench1" : L"Bench2") + L"\r\n";
  }
  // Appended as a section of its own: WritePrivateProfileString would take
  // minutes for this many keys.
  std::FILE* f = _wfopen((folder.Dir() / world).c_str(), L"ab");
  if (f == nullptr) return -1;
  const std::string ansi(events.begin(), events.end());
  std::fputs(ansi.c_str(), f);
  std::fclose(f);
  return count;
}

bool Answering(const MainWindowPage& page, Figures& figures) {
  const auto start = Clock::now();
  DWORD_PTR result = 0;
  const bool answered =
      SendMessageTimeoutW(page.Hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerBoundMs, &result) != 0;
  ++figures.pings;
  figures.slowestPingMs =
      std::max(figures.slowestPingMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  if (!answered) ++figures.pingsUnanswered;
  return answered;
}

// Answers a message box the station shows (its default button), noting its first line.
void AnswerMessageBoxes(StationProcess& station, Figures& figures) {
  while (const std::optional<MessageBoxPage> box = station.WaitForMessageBox(0ms)) {
    const std::wstring text = box->Text();
    ++figures.messageBoxes[text.substr(0, text.find(L'\n'))];
    box->Press(box->HasButton(IDOK) ? IDOK : IDYES);
    WaitFor([&] { return !IsWindow(box->hwnd); }, 5s);
  }
}

// One press: the click, then the button enabled again with no box open.
void Press(StationProcess& station, const MainWindowPage& page, Figures& figures) {
  const auto clicked = Clock::now();
  page.Click(IDC_PROGRAM_AND_LOCK);
  ++figures.presses;
  // The click is posted: it has arrived when the button goes off, a box
  // opens or a count moves. A click that does none of these was dropped (the
  // button went off for a writer change first).
  const std::wstring total = page.ItemText(IDC_TOTAL_COUNT);
  if (!WaitFor([&] {
        return !page.ItemEnabled(IDC_PROGRAM_AND_LOCK) || station.WaitForMessageBox(0ms) ||
               page.ItemText(IDC_TOTAL_COUNT) != total;
      }, 2s)) {
    ++figures.pressesDropped;
  }
  bool ended = false;
  while (Clock::now() - clicked < kPressBound) {
    AnswerMessageBoxes(station, figures);
    if (page.ItemEnabled(IDC_PROGRAM_AND_LOCK) && !station.WaitForMessageBox(0ms)) {
      ended = true;
      break;
    }
    Sleep(2);
  }
  figures.longestPressMs =
      std::max(figures.longestPressMs, std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
  if (!ended) {
    ++figures.pressesStuck;
    SaveScreenshot(page.Hwnd(), "soak_stuck_press_" + std::to_string(figures.pressesStuck));
  }
}

long Count(const MainWindowPage& page, int id) { return std::wcstol(page.ItemText(id).c_str(), nullptr, 10); }

int Soak(double minutes, unsigned seed) {
  std::mt19937 random(seed);
  Profile::Clear();
  Profile::Set(L"CurrentLanguage", L"English");
  StationFolder folder("soak");
  const long scheduled = ChaosBench(folder, minutes, random);
  if (scheduled < 0 || !folder.WriteProject(L"Soak.wqf", {L"ManufacturerCode=00000000050A4B00", L"SerialNumber=1",
                                                          L"SnFormat=1", L"AutoIncrement=True",
                                                          L"VeskPackage=QFN32", L"Vesk2Package=QFN48"})) {
    std::fprintf(stderr, "could not set up the soak folder\n");
    return 2;
  }
  Profile::Set(L"CurrentFile", (folder.Dir() / L"Soak.wqf").wstring());
  Figures figures;
  long successes = 0, failures = 0;
  {
    StationProcess station(folder);
    const MainWindowPage page(station.WaitForMainWindow());
    if (page.Hwnd() == nullptr) {
      std::fprintf(stderr, "the window did not open\n");
      return 2;
    }
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
    auto nextShot = Clock::now() + 60s;
    while (Clock::now() < end) {
      AnswerMessageBoxes(station, figures);
      if (!Answering(page, figures)) continue;
      if (page.ItemEnabled(IDC_PROGRAM_AND_LOCK)) {
        Press(station, page, figures);
      } else {
        Sleep(2);
      }
      if (Clock::now() > nextShot) {
        SaveScreenshot(page.Hwnd(), "soak_window");
        nextShot = Clock::now() + 60s;
      }
    }
    // The last run ends, then the counts are read and the window closed.
    WaitFor([&] {
      AnswerMessageBoxes(station, figures);
      return page.ItemEnabled(IDC_PROGRAM_AND_LOCK);
    }, kPressBound);
    SaveScreenshot(page.Hwnd(), "soak_window");
    successes = Count(page, IDC_SUCCESS_COUNT);
    failures = Count(page, IDC_FAIL_COUNT);
    if (!CloseAnsweringSavePrompt(station, page, IDNO)) std::fprintf(stderr, "the window did not close\n");
  }
  figures.plugEvents = static_cast<long>(ReadChipLog(folder, "plug").size() + ReadChipLog(folder, "unplug").size());

  const std::vector<Chip> chips = LoggedChips(folder);
  std::vector<CsvRecord> records;
  std::string why;
  const bool exported = ExportRecords(folder, records, why);
  std::vector<Chip> okRecords;
  std::map<std::string, long> failuresByError;
  long unfinished = 0;
  for (const CsvRecord& r : records) {
    if (r.result == "ok") {
      okRecords.push_back(r.chip);
    } else if (r.result == "failed") {
      ++failuresByError["0x" + r.error];
    } else {
      ++unfinished;
    }
  }
  const std::map<Chip, int> repeated = Repeated(chips);
  const std::map<Chip, int> mismatch = Difference(chips, okRecords);
  long failedRecords = 0;
  for (const auto& [error, n] : failuresByError) failedRecords += n;

  std::printf("Soak of %.1f minutes, seed %u\n", minutes, seed);
  std::printf("  presses %ld (longest %.0f ms, stuck %ld, dropped before they arrived %ld)\n", figures.presses,
              figures.longestPressMs, figures.pressesStuck, figures.pressesDropped);
  std::printf("  window answered %ld of %ld WM_NULL within %u ms (slowest %.0f ms)\n",
              figures.pings - figures.pingsUnanswered, figures.pings, kAnswerBoundMs, figures.slowestPingMs);
  std::printf("  plug events: %ld scheduled, %ld changed the bench\n", scheduled, figures.plugEvents);
  std::printf("  window counts: %ld ok, %ld failed\n", successes, failures);
  std::printf("  writer's log: %zu chips, %zu serial numbers repeated\n", chips.size(), repeated.size());
  std::printf("  records: %zu (%zu ok, %ld failed, %ld without outcome)\n", records.size(), okRecords.size(),
              failedRecords, unfinished);
  std::printf("  failures by error code (records):\n");
  for (const auto& [error, n] : failuresByError) std::printf("    %-10s %ld\n", error.c_str(), n);
  std::printf("  message boxes the station showed:\n");
  for (const auto& [text, n] : figures.messageBoxes) std::printf("    %5ld  %ls\n", n, text.c_str());

  bool ok = true;
  auto fault = [&](const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    ok = false;
  };
  if (figures.pressesStuck != 0) fault(std::to_string(figures.pressesStuck) + " presses did not end within the bound");
  if (figures.pingsUnanswered != 0) fault(std::to_string(figures.pingsUnanswered) + " WM_NULL unanswered");
  if (successes != static_cast<long>(chips.size())) {
    fault("the window counted " + std::to_string(successes) + " chips, the writer logged " +
          std::to_string(chips.size()));
  }
  if (!exported) fault("records export: " + why);
  if (exported && failedRecords != failures) {
    fault("the window counted " + std::to_string(failures) + " failures, the records hold " +
          std::to_string(failedRecords));
  }
  if (exported && unfinished != 0) fault(std::to_string(unfinished) + " records without outcome");
  for (const auto& [chip, n] : repeated) fault(ChipText(chip) + " programmed " + std::to_string(n) + " times");
  for (const auto& [chip, n] : mismatch) {
    fault(ChipText(chip) + (n > 0 ? ": logged by the writer, no ok record" : ": ok record, not logged by the writer") +
          " (" + std::to_string(std::abs(n)) + ")");
  }
  if (chips.empty()) fault("no chip was programmed");
  std::printf(ok ? "soak passed\n" : "soak FAILED\n");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace tesvar::faults

int wmain(int argc, wchar_t** argv) {
  const double minutes = argc > 1 ? std::max(0.1, _wtof(argv[1])) : 10.0;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(_wtoi(argv[2])) : std::random_device{}();
  return tesvar::faults::Soak(minutes, seed);
}
