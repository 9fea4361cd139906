#pragma once
// Links made by a test in place of a file or folder. Windows makes a
// junction (folders) or a symbolic link (files) itself; Wine 8 can make
// neither (FSCTL_SET_REPARSE_POINT is not supported, CreateSymbolicLinkW
// makes nothing), but it shows a Unix symbolic link as a reparse point, so
// there the test has /bin/ln make one. A Unix program started from Wine
// gives no handle to wait on: the link's appearance is what is waited for.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

namespace tesvar::test {

inline std::wstring UnixPath(const std::wstring& windowsPath) {
  using Convert = char* (*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return L"";
  char* unix = convert(windowsPath.c_str());
  if (unix == nullptr) return L"";
  const int size = MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0);
  std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, unix, -1, wide.data(), size);
  HeapFree(GetProcessHeap(), 0, unix);
  return wide;
}

inline bool MakeJunction(const std::wstring& target, const std::wstring& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RemoveDirectoryW(link.c_str()) && false;
  // REPARSE_DATA_BUFFER of a mount point: the substitute name, then an
  // empty print name, each ended by a null.
  const std::wstring substitute = L"\\??\\" + target;
  const WORD nameBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  BYTE buffer[2048] = {};
  const WORD dataBytes = static_cast<WORD>(8 + nameBytes + 2 * sizeof(wchar_t));
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD offsets[4] = {0, nameBytes, static_cast<WORD>(nameBytes + sizeof(wchar_t)), 0};
  std::memcpy(buffer, &tag, 4);
  std::memcpy(buffer + 4, &dataBytes, 2);
  std::memcpy(buffer + 8, offsets, sizeof offsets);
  std::memcpy(buffer + 16, substitute.c_str(), nameBytes);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer, 8 + dataBytes, nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(handle);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

inline bool OnWine() {
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}

inline bool Listed(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Runs a Unix program, then waits until `path` is listed (or not).
inline bool RunUnix(const wchar_t* program, std::wstring command, const std::wstring& path, bool listed) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 1000; ++i) {
    if (Listed(path) == listed) return true;
    Sleep(10);
  }
  return false;
}

inline bool MakeUnixLink(const std::wstring& target, const std::wstring& link) {
  const std::wstring from = UnixPath(target);
  const std::wstring at = UnixPath(link);
  if (from.empty() || at.empty()) return false;
  return RunUnix(L"Z:\\bin\\ln", L"ln -s \"" + from + L"\" \"" + at + L"\"", link, true);
}

// A link at `link` (which must not exist) to `target` (a full path).
inline bool MakeLink(const std::wstring& target, const std::wstring& link, bool folder) {
  if (OnWine()) return MakeUnixLink(target, link);
  return folder ? MakeJunction(target, link) : CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) != 0;
}

// Removes the link itself, never what it leads to (Wine's DeleteFileW
// would delete the file a Unix link leads to).
inline void RemoveLink(const std::wstring& link) {
  if (OnWine()) {
    const std::wstring at = UnixPath(link);
    if (!at.empty()) RunUnix(L"Z:\\bin\\rm", L"rm -f \"" + at + L"\"", link, false);
    return;
  }
  if (!RemoveDirectoryW(link.c_str())) DeleteFileW(link.c_str());
}

}  // namespace tesvar::test
