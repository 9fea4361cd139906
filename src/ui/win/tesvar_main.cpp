// Entry point: the start-up hook, then the exit hook that writes the profile
// in every case (refused start and failed initialisation included).
#include <windows.h>

#include "app/tesvar_app.h"
#include "app/win/named_mutex_lock.h"
#include "app/win/pending_count_owner.h"
#include "app/win/registry_profile_store.h"
#include "ui/win/startup_platform_win.h"
#include "config/win/private_profile_reader.h"
#include "ui/win/station_message_box.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace tesvar;
  static PrivateProfileReader settingReader;
  CTesvarApp& app = TheApp();
  app.SetSettingReader(&settingReader);
  RegistryProfileStore profile(kProfileCompanyKey, ApplicationName());
  static NamedMutexLock countLock(kProfileCountLockName);
  app.SetCountStore(&profile, &countLock, PendingCountOwner());
  StartupPlatformWin platform;
  app.InitInstance(platform, profile);
  app.SaveProfile(profile);
  return 0;
}
