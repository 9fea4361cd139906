#include "config/win/settings_file_merge.h"

#include <windows.h>

#include <optional>
#include <string>

#include "config/settings_merge.h"
#include "common/win/scoped.h"
#include "common/win/unfollowed_open.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {

// Setting.ini is small; anything past this is not a settings file.
constexpr uint64_t kMaxSettingsBytes = 64LL * 1024 * 1024;

struct OpenedFile {
  wnd::ScopedHandle handle;
  bool link = false;
};

// A file that is a link, or a folder, is held open only to be refused.
OpenedFile Open(const Text& path, DWORD access, DWORD disposition) {
  const std::wstring wide(wnd::W(path));
  DWORD error = ERROR_SUCCESS;
  OpenedFile opened{wnd::OpenUnfollowed(wide, access, FILE_SHARE_READ, disposition, error)};
  if (!opened.handle) return opened;
  BY_HANDLE_FILE_INFORMATION information{};
  opened.link = wnd::PlacementOf(opened.handle.Get(), wide) != wnd::Placement::InPlace ||
                !GetFileInformationByHandle(opened.handle.Get(), &information) ||
                (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return opened;
}

std::optional<std::string> ReadAll(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxSettingsBytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

// The whole file becomes `bytes`, through its handle.
bool Rewrite(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
         WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && SetEndOfFile(file) && FlushFileBuffers(file);
}

SettingsMergeOutcome Outcome(SettingsMergeResult result, const Text& linkPath = Text()) {
  SettingsMergeOutcome outcome;
  outcome.result = result;
  outcome.linkPath = linkPath;
  return outcome;
}

}  // namespace

SettingsMergeOutcome MergeSettingsFile(const Text& installedPath, const Text& shippedPath, const Text& backupPath) {
  // Read and, when it can be, written through one handle; one that may
  // only be read still tells whether anything is missing.
  OpenedFile installedFile = Open(installedPath, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  const bool writable = static_cast<bool>(installedFile.handle);
  if (!writable) installedFile = Open(installedPath, GENERIC_READ, OPEN_EXISTING);
  if (installedFile.link) return Outcome(SettingsMergeResult::Link, installedPath);
  if (!installedFile.handle) return Outcome(SettingsMergeResult::CannotRead);
  const std::optional<std::string> installed = ReadAll(installedFile.handle.Get());
  if (!installed) return Outcome(SettingsMergeResult::CannotRead);

  const OpenedFile shippedFile = Open(shippedPath, GENERIC_READ, OPEN_EXISTING);
  if (shippedFile.link) return Outcome(SettingsMergeResult::Link, shippedPath);
  const std::optional<std::string> shipped =
      shippedFile.handle ? ReadAll(shippedFile.handle.Get()) : std::optional<std::string>();
  if (!shipped) return Outcome(SettingsMergeResult::CannotReadShipped);

  const SettingsFileMerge merge = MergeSettingsBytes(*installed, *shipped);
  SettingsMergeOutcome outcome;
  outcome.addedKeys = merge.addedKeys;
  outcome.addedSections = merge.addedSections;
  if (merge.addedKeys + merge.addedSections == 0) {
    outcome.result = SettingsMergeResult::UpToDate;
    return outcome;
  }
  if (!writable) {
    outcome.result = SettingsMergeResult::CannotWrite;
    return outcome;
  }

  // The backup is the bytes just read, so it is exactly what gets replaced.
  // A new file: whatever has the name already, a link too, is never opened.
  DWORD error = ERROR_SUCCESS;
  wnd::ScopedHandle backup =
      wnd::OpenUnfollowed(wnd::W(backupPath), GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW, error);
  if (!backup) {
    outcome.result = SettingsMergeResult::CannotBackUp;
    return outcome;
  }
  if (!Rewrite(backup.Get(), *installed)) {
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(backup.Get(), FileDispositionInfo, &remove, sizeof remove);
    outcome.result = SettingsMergeResult::CannotBackUp;
    return outcome;
  }
  backup.Reset();
  if (!Rewrite(installedFile.handle.Get(), merge.bytes)) {
    static_cast<void>(Rewrite(installedFile.handle.Get(), *installed));
    outcome.result = SettingsMergeResult::CannotWrite;
    return outcome;
  }
  outcome.result = SettingsMergeResult::Merged;
  return outcome;
}

Text SettingsBackupPath(const Text& installedPath, TextView label) {
  Text path = installedPath + u"." + Text(label) + u".bak";
  // With label "a" the names tried are Setting.ini.a.bak, Setting.ini.a-2.bak and so on up to
  // -999.
  for (uint64_t n = 2; n < 1000 && GetFileAttributesW(wnd::W(path)) != INVALID_FILE_ATTRIBUTES; ++n) {
    path = installedPath + u"." + Text(label) + u"-" + DecimalText(n) + u".bak";
  }
  return path;
}

}  // namespace tesvar
