#include "common/win/unfollowed_open.h"

namespace tesvar::wnd {

namespace {

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD size = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return L"";
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(size + 1);
  }
  return L"";
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// As CreateFileW took it: from the current folder when relative.
std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return L"";
  full.resize(written);
  return full;
}

}  // namespace

ScopedHandle OpenUnfollowed(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD& error) {
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return ScopedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

Placement PlacementOf(HANDLE handle, const std::wstring& asked) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return Placement::Unknown;
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Placement::Link;
  // A second name of a file may be anywhere on the volume; a folder has one.
  const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder && information.nNumberOfLinks > 1) return Placement::Link;
  const std::wstring path = FullPath(asked);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 == path.size()) return Placement::Unknown;
  // The path's folder as it is (a folder an administrator moved elsewhere
  // by a link stays good): only the last step must not lead away.
  const std::wstring parentPath = path.substr(0, slash == 2 && path[1] == L':' ? slash + 1 : slash);
  HANDLE parent = CreateFileW(parentPath.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (parent == INVALID_HANDLE_VALUE) return Placement::Unknown;
  const ScopedHandle parentHandle(parent);
  std::wstring expected = FinalPath(parentHandle.Get());
  const std::wstring found = FinalPath(handle);
  if (expected.empty() || found.empty()) return Placement::Unknown;
  if (expected.back() != L'\\') expected += L'\\';
  expected += path.substr(slash + 1);
  return SameName(found, expected) ? Placement::InPlace : Placement::Elsewhere;
}

}  // namespace tesvar::wnd
