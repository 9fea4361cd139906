#include "project/win/scoped_dll_directory.h"

#include <windows.h>

#include <vector>

#include "common/win/win_text.h"

namespace tesvar {

Text CurrentDllDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetDllDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = GetDllDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length >= buffer.size()) return Text();
  return wnd::FromW(buffer.data(), length);
}

ScopedDllDirectory::ScopedDllDirectory(const Text& folder) : previous_(CurrentDllDirectory()) {
  SetDllDirectoryW(wnd::W(folder));
}

// Restored with the text read, also when it is empty: an empty setting keeps
// the current directory out of the search order, where the default (null)
// would put it back.
ScopedDllDirectory::~ScopedDllDirectory() { SetDllDirectoryW(wnd::W(previous_)); }

}  // namespace tesvar
