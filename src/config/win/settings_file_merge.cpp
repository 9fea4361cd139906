#include "config/win/settings_file_merge.h"

#include <windows.h>

#include <optional>
#include <string>

#include "config/settings_merge.h"
#include "common/win/scoped.h"
#include "common/win/whole_file.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {

// Setting.ini is small; anything past this is not a settings file.
constexpr uint64_t kMaxSettingsBytes = 64LL * 1024 * 1024;

bool WriteWholeFile(const Text& path, const std::string& bytes) {
  wnd::ScopedHandle file(
      CreateFileW(wnd::W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    file.Release();
    return false;
  }
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file.Get());
}

}  // namespace

SettingsMergeOutcome MergeSettingsFile(const Text& installedPath, const Text& shippedPath, const Text& backupPath) {
  SettingsMergeOutcome outcome;
  const std::optional<std::string> installed = ReadWholeFile(installedPath, kMaxSettingsBytes);
  if (!installed) return outcome;
  const std::optional<std::string> shipped = ReadWholeFile(shippedPath, kMaxSettingsBytes);
  if (!shipped) {
    outcome.result = SettingsMergeResult::CannotReadShipped;
    return outcome;
  }
  const SettingsFileMerge merge = MergeSettingsBytes(*installed, *shipped);
  outcome.addedKeys = merge.addedKeys;
  outcome.addedSections = merge.addedSections;
  if (merge.addedKeys + merge.addedSections == 0) {
    outcome.result = SettingsMergeResult::UpToDate;
    return outcome;
  }
  // The backup is the bytes just read, so it is exactly what gets replaced.
  wnd::ScopedHandle backup(CreateFileW(wnd::W(backupPath), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (backup.Get() == INVALID_HANDLE_VALUE) {
    backup.Release();
    outcome.result = SettingsMergeResult::CannotBackUp;
    return outcome;
  }
  DWORD written = 0;
  const bool backedUp = WriteFile(backup.Get(), installed->data(), static_cast<DWORD>(installed->size()), &written,
                                  nullptr) &&
                        written == installed->size() && FlushFileBuffers(backup.Get());
  backup.Reset();
  if (!backedUp) {
    DeleteFileW(wnd::W(backupPath));
    outcome.result = SettingsMergeResult::CannotBackUp;
    return outcome;
  }
  const Text temporary = installedPath + u".merging";
  if (!WriteWholeFile(temporary, merge.bytes) ||
      !MoveFileExW(wnd::W(temporary), wnd::W(installedPath), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(wnd::W(temporary));
    outcome.result = SettingsMergeResult::CannotWrite;
    return outcome;
  }
  outcome.result = SettingsMergeResult::Merged;
  return outcome;
}

Text SettingsBackupPath(const Text& installedPath, TextView label) {
  Text path = installedPath + u"." + Text(label) + u".bak";
  for (uint64_t n = 2; n < 1000 && GetFileAttributesW(wnd::W(path)) != INVALID_FILE_ATTRIBUTES; ++n) {
    path = installedPath + u"." + Text(label) + u"-" + DecimalText(n) + u".bak";
  }
  return path;
}

}  // namespace tesvar
