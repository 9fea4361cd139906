#include "common/win/whole_file.h"

#include <windows.h>

#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {

std::optional<std::string> ReadWholeFile(const Text& path, uint64_t maxBytes) {
  // Sharing for writing lets the read succeed while another program has the file open for writing.
  wnd::ScopedHandle file(CreateFileW(wnd::W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    file.Release();
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || static_cast<uint64_t>(size.QuadPart) > maxBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file skips the read and gives an empty string, not nullopt.
  if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tesvar
