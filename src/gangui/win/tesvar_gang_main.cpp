// TesvarGang: the gang window. Sets up the application object as the
// station's start does (the same profile, folders and language), then runs
// the window. `--lot N` makes a lot of N good chips across the sites.
#include <windows.h>

#include <shellapi.h>

#include "app/tesvar_app.h"
#include "app/win/named_mutex_lock.h"
#include "app/win/registry_profile_store.h"
#include "common/text.h"
#include "config/languages.h"
#include "config/win/private_profile_reader.h"
#include "gangui/win/gang_window.h"
#include "wnd/win_text.h"

namespace {

// The station's profile, whatever this program's file is called.
constexpr char16_t kStationProfileName[] = u"Tesvar";
constexpr uint32_t kLargestLot = 1000000000;

tesvar::Text ProgramFilePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return tesvar::wnd::FromW(path, n < MAX_PATH ? n : MAX_PATH - 1);
}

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
  static PrivateProfileReader settingReader;
  CTesvarApp& app = TheApp();
  app.SetSettingReader(&settingReader);
  RegistryProfileStore profile(kProfileCompanyKey, kStationProfileName);
  app.LoadProfile(profile);
  app.InitFolders(ProgramFilePath());
  // As the station settles it: a language the profile does not name is English.
  app.SetCurrentLanguage(LanguageName(LanguageIndexOf(app.CurrentLanguage(), 0)));
  static NamedMutexLock countLock(kProfileCountLockName);
  app.SetCountStore(&profile, &countLock);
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
