#include "app/win/station_like_setup.h"

#include <windows.h>

#include "app/tesvar_app.h"
#include "app/win/named_mutex_lock.h"
#include "app/win/pending_count_owner.h"
#include "app/win/registry_profile_store.h"
#include "config/win/private_profile_reader.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

// The window's profile, whatever the calling program's file is called.
constexpr char16_t kStationProfileName[] = u"Tesvar";

Text ProgramFilePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path that was cut off returns MAX_PATH, so the length is held to 259 characters.
  return wnd::FromW(path, n < MAX_PATH ? n : MAX_PATH - 1);
}

}  // namespace

void SetUpLikeTheStation() {
  static PrivateProfileReader settingReader;
  static RegistryProfileStore profile(kProfileCompanyKey, kStationProfileName);
  static NamedMutexLock countLock(kProfileCountLockName);
  CTesvarApp& app = TheApp();
  app.SetSettingReader(&settingReader);
  app.LoadProfile(profile);
  // Every command and the page print texts, the ones that open no bench too.
  app.SettleLanguage();
  app.InitFolders(ProgramFilePath());
  app.SetCountStore(&profile, &countLock, PendingCountOwner());
}

}  // namespace tesvar
