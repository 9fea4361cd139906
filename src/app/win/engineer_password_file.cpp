#include "app/win/engineer_password_file.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "wnd/win_text.h"

namespace tesvar {

namespace {
// A hash line is short; anything larger was not written by the station.
constexpr DWORD kMaxFileBytes = 4096;
}  // namespace

Text EngineerPasswordPath() {
  PWSTR folder = nullptr;
  Text path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) path = wnd::FromW(folder);
  CoTaskMemFree(folder);
  return path + u"\\Tesvar\\Engineer.pbkdf2";
}

StoredPassword ReadEngineerPassword(PasswordHash& hash) {
  const HANDLE file = CreateFileW(wnd::W(EngineerPasswordPath()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? StoredPassword::None
                                                                          : StoredPassword::Damaged;
  }
  std::string text(kMaxFileBytes + 1, '\0');
  DWORD read = 0;
  const bool ok = ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr) != FALSE;
  CloseHandle(file);
  if (!ok || read > kMaxFileBytes) return StoredPassword::Damaged;
  text.resize(read);
  std::optional<PasswordHash> parsed = ParsePasswordHash(text);
  if (!parsed) return StoredPassword::Damaged;
  hash = std::move(*parsed);
  return StoredPassword::Set;
}

bool WriteEngineerPassword(const PasswordHash& hash) {
  const Text path = EngineerPasswordPath();
  const Text folder = path.substr(0, path.rfind(u'\\'));
  CreateDirectoryW(wnd::W(folder), nullptr);
  const Text temporary = path + u"." + DecimalText(static_cast<uint64_t>(GetCurrentProcessId())) + u"." +
                         DecimalText(static_cast<uint64_t>(GetTickCount64())) + u".new";
  const HANDLE file = CreateFileW(wnd::W(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string text = FormatPasswordHash(hash);
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE &&
                  written == text.size() && FlushFileBuffers(file) != FALSE;
  CloseHandle(file);
  if (ok && MoveFileExW(wnd::W(temporary), wnd::W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(wnd::W(temporary));
  return false;
}

}  // namespace tesvar
