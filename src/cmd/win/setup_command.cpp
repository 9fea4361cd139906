#include "cmd/win/setup_command.h"

#include <windows.h>

#include "app/tesvar_app.h"
#include "config/win/settings_file_merge.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"

namespace tesvar::cmd {

namespace {

// The old version is not known to a hand merge; the time names the backup.
Text UtcStamp() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  wchar_t stamp[32] = {};
  swprintf(stamp, 32, L"%04u%02u%02uT%02u%02u%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  // wchar_t is 16 bits wide on Windows, so the buffer reads directly as UTF-16. A stamp such as
  // 20240305T070911Z takes 16 of the 32 units.
  return Text(reinterpret_cast<const char16_t*>(stamp));
}

void Tell(TextView key, const Text& parameter) {
  WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(key), parameter));
}

}  // namespace

int RunSetupMergeSettings(const CommandLine& line) {
  const Text& installed = TheApp().settingFile;
  const Text backup = SettingsBackupPath(installed, UtcStamp());
  const SettingsMergeOutcome outcome = MergeSettingsFile(installed, line.shippedSettings, backup);
  switch (outcome.result) {
    case SettingsMergeResult::Merged:
      Tell(u"IDS_SETTINGS_MERGED", backup);
      return kExitOk;
    case SettingsMergeResult::UpToDate:
      Tell(u"IDS_SETTINGS_UP_TO_DATE", line.shippedSettings);
      return kExitOk;
    case SettingsMergeResult::CannotRead:
      Tell(u"IDS_SETTINGS_MERGE_CANNOT_READ", installed);
      return kExitSetUp;
    case SettingsMergeResult::CannotReadShipped:
      Tell(u"IDS_SETTINGS_MERGE_CANNOT_READ", line.shippedSettings);
      return kExitSetUp;
    case SettingsMergeResult::CannotBackUp:
      Tell(u"IDS_SETTINGS_MERGE_NO_BACKUP", backup);
      return kExitSetUp;
    case SettingsMergeResult::CannotWrite:
      Tell(u"IDS_SETTINGS_MERGE_CANNOT_WRITE", installed);
      return kExitSetUp;
    case SettingsMergeResult::Link:
      Tell(u"IDS_SETTINGS_MERGE_LINK", outcome.linkPath);
      return kExitSetUp;
  }
  return kExitSetUp;
}

}  // namespace tesvar::cmd
