#include "app/win/engineer_password_file.h"

#include <windows.h>

#include <string>

#include "common/win/station_data_folder.h"
#include "common/win/whole_file.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {
// A hash line is short; anything larger was not written by the station.
constexpr DWORD kMaxFileBytes = 4096;
}  // namespace

Text EngineerPasswordPath() { return CommonStationDataFolder() + u"\\Engineer.pbkdf2"; }

StoredPassword ReadEngineerPassword(PasswordHash& hash) {
  const Text path = EngineerPasswordPath();
  if (GetFileAttributesW(wnd::W(path)) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Only a missing file or folder counts as no password. On another error, such as access
    // denied, the read below decides, and a failed read gives Damaged.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return StoredPassword::None;
  }
  const std::optional<std::string> text = ReadWholeFile(path, kMaxFileBytes);
  std::optional<PasswordHash> parsed = text ? ParsePasswordHash(*text) : std::nullopt;
  if (!parsed) return StoredPassword::Damaged;
  hash = std::move(*parsed);
  return StoredPassword::Set;
}

bool WriteEngineerPassword(const PasswordHash& hash) {
  const Text path = EngineerPasswordPath();
  const Text temporary = path + u"." + DecimalText(static_cast<uint64_t>(GetCurrentProcessId())) + u"." +
                         DecimalText(static_cast<uint64_t>(GetTickCount64())) + u".new";
  // CREATE_NEW fails when the name exists, so two writers never share a temporary file.
  const HANDLE file = CreateFileW(wnd::W(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string text = FormatPasswordHash(hash);
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE &&
                  written == text.size() && FlushFileBuffers(file) != FALSE;
  CloseHandle(file);
  // Both names lie in one folder, so the move is a rename.
  if (ok && MoveFileExW(wnd::W(temporary), wnd::W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(wnd::W(temporary));
  return false;
}

}  // namespace tesvar
