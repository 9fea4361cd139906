// Benchmark: what the platform itself charges for the window's share of a
// chip, without the station. Every chip disables and re-enables the seven
// operator controls; this program does only that, on controls of the same
// classes and styles, and prints the cost of one window-server round trip
// and of one such off-and-on cycle: painted on the spot, with the paint
// deferred as the station does it, and the state changes alone, which no
// way of painting saves. Run by tools/station-bench.sh, never by the tests.
//   window_floor [cycles]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "wnd/deferred_enable.h"

namespace {

double NowMs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Control {
  const wchar_t* cls;
  DWORD style;
  int x, y, w, h;
};

// The operator controls of the station's window, in their enabling order.
const Control kControls[] = {
    {L"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 100, 40, 130, 24},
    {L"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 100, 76, 130, 24},
    {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 100, 110, 126, 16},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 200, 225, 66, 28},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 314, 205, 114, 50},
    {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 236, 40, 52, 80},
    {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 236, 76, 52, 80},
};

// Milliseconds per cycle (off, then on), median of the cycles; the paints
// that the changes leave pending are counted only when `withPaints`.
template <typename Enable>
double Cycle(const std::vector<HWND>& controls, int cycles, bool withPaints, Enable enable) {
  std::vector<double> times;
  for (int i = 0; i < cycles; ++i) {
    double spent = 0;
    for (const bool on : {false, true}) {
      const double start = NowMs();
      for (const HWND c : controls) enable(c, on);
      if (withPaints) Pump();
      spent += NowMs() - start;
      Pump();
    }
    times.push_back(spent);
  }
  return Median(times);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int cycles = argc > 1 ? std::max(3, _wtoi(argv[1])) : 100;
  const HWND window = CreateWindowExW(0, L"#32770", L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 460, 330, nullptr,
                                     nullptr, nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "cannot create the window (%lu)\n", GetLastError());
    return 3;
  }
  std::vector<HWND> controls;
  for (const Control& c : kControls) {
    controls.push_back(CreateWindowExW(0, c.cls, L"", WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, window,
                                       nullptr, nullptr, nullptr));
  }
  UpdateWindow(window);
  Pump();

  SetPropW(window, L"floor", reinterpret_cast<HANDLE>(1));
  std::vector<double> trips;
  for (int round = 0; round < 5; ++round) {
    const double start = NowMs();
    for (int i = 0; i < 2000; ++i) GetPropW(window, L"floor");
    trips.push_back((NowMs() - start) * 1000.0 / 2000);
  }
  const auto atOnce = [](HWND c, bool on) { EnableWindow(c, on ? TRUE : FALSE); };
  const auto deferred = [](HWND c, bool on) { tesvar::wnd::EnableWithDeferredPaint(c, on); };
  std::printf("platform: one window-server round trip %.1f us; the seven controls off and on (median of %d): "
              "%.2f ms painted at once, %.2f ms with the paint deferred and counted, %.2f ms for the changes alone\n",
              Median(trips), cycles, Cycle(controls, cycles, true, atOnce), Cycle(controls, cycles, true, deferred),
              Cycle(controls, cycles, false, deferred));
  DestroyWindow(window);
  return 0;
}
