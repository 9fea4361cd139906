// Presses the station's program-and-lock button the way the demo needs it:
// finds the main window by its controls (not by a screen position), waits
// until the button is enabled, clicks it and waits for the run's outcome.
// Every step that does not happen in time is named on standard error, with
// what the station shows at that moment.
//   press_program [--timeout SECONDS]
// Exit codes: 0 the run ended (its status text is printed), 2 no station
// window, 3 the button stayed disabled, 4 the run did not end.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>

#include "res/resource.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[1024] = L"";
  if (hwnd != nullptr) GetWindowTextW(hwnd, buffer, 1024);
  return buffer;
}

std::wstring ItemText(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

BOOL CALLBACK FindStation(HWND hwnd, LPARAM found) {
  if (GetDlgItem(hwnd, IDC_PROGRAM_AND_LOCK) != nullptr && GetDlgItem(hwnd, IDC_STATUS) != nullptr) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND StationWindow() {
  HWND found = nullptr;
  EnumWindows(FindStation, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct BoxSearch {
  DWORD processId;
  HWND main;
  std::wstring text;
};

BOOL CALLBACK FindMessageBox(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[32] = L"";
  GetClassNameW(hwnd, cls, 32);
  if (pid == search->processId && hwnd != search->main && IsWindowVisible(hwnd) && wcscmp(cls, L"#32770") == 0) {
    search->text = TextOf(hwnd) + L": " + ItemText(hwnd, 0xFFFF);
    return FALSE;
  }
  return TRUE;
}

// What the operator would see now: the status lines and any message box.
void ReportWhatTheStationShows(HWND station) {
  std::fprintf(stderr, "  status line: \"%s\"\n  writer line: \"%s\"\n", Utf8(ItemText(station, IDC_STATUS)).c_str(),
               Utf8(ItemText(station, IDC_WRITER_TEXT)).c_str());
  BoxSearch search{0, station, L""};
  GetWindowThreadProcessId(station, &search.processId);
  EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
  if (!search.text.empty()) std::fprintf(stderr, "  message box: \"%s\"\n", Utf8(search.text).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::chrono::seconds timeout(90);
  if (argc == 3 && wcscmp(argv[1], L"--timeout") == 0) timeout = std::chrono::seconds(_wtoi(argv[2]));

  HWND station = nullptr;
  if (!WaitFor([&] { return (station = StationWindow()) != nullptr; }, timeout)) {
    std::fprintf(stderr, "press_program: the station's window did not appear within %lld s\n",
                 static_cast<long long>(timeout.count()));
    return 2;
  }
  HWND button = GetDlgItem(station, IDC_PROGRAM_AND_LOCK);
  if (!WaitFor([&] { return IsWindowEnabled(button) != FALSE; }, timeout)) {
    std::fprintf(stderr, "press_program: the program-and-lock button stayed disabled for %lld s\n",
                 static_cast<long long>(timeout.count()));
    ReportWhatTheStationShows(station);
    return 3;
  }
  // The total counter moves when a run has ended, whatever its outcome.
  const std::wstring totalBefore = ItemText(station, IDC_TOTAL_COUNT);
  PostMessageW(button, BM_CLICK, 0, 0);
  if (!WaitFor([&] { return ItemText(station, IDC_TOTAL_COUNT) != totalBefore && IsWindowEnabled(button); },
               timeout)) {
    std::fprintf(stderr, "press_program: the run did not end within %lld s\n",
                 static_cast<long long>(timeout.count()));
    ReportWhatTheStationShows(station);
    return 4;
  }
  std::printf("%s\n", Utf8(ItemText(station, IDC_STATUS)).c_str());
  return 0;
}
