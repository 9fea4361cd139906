// TesvarGang: the gang window. Sets up the application object as the
// station's start does (the same profile, folders and language), then runs
// the window. `--lot N` makes a lot of N good chips across the sites.
#include <windows.h>

#include <shellapi.h>

#include "app/win/station_like_setup.h"
#include "gangui/win/gang_window.h"

namespace {

constexpr uint32_t kLargestLot = 1000000000;

// The lot size given on the command line; 0 without one or for a value that
// is no whole number from 1 up.
uint32_t LotFromCommandLine() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  uint32_t lot = 0;
  for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
    if (lstrcmpiW(argv[i], L"--lot") != 0) continue;
    uint64_t value = 0;
    bool digits = argv[i + 1][0] != 0;
    for (const wchar_t* c = argv[i + 1]; *c != 0 && digits; ++c) {
      digits = *c >= L'0' && *c <= L'9';
      value = value * 10 + static_cast<uint64_t>(*c - L'0');
      if (value > kLargestLot) digits = false;
    }
    lot = digits ? static_cast<uint32_t>(value) : 0;
  }
  LocalFree(argv);
  return lot;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace tesvar;
  SetUpLikeTheStation();
  gangui::GangWindow window(LotFromCommandLine());
  if (!window.Open()) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.TranslateKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
