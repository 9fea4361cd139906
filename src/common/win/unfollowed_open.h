#pragma once
// Opening a file or folder as what its own path names, never where a link
// leads: for code that runs with more rights than the people who may make
// links beside it (the installer, as the system account, in folders every
// user may create entries in).
#include <windows.h>

#include <string>

#include "common/win/scoped.h"

namespace tesvar::wnd {

enum class Placement {
  InPlace,    // the entry the path names, and its only name
  Link,       // a junction or symbolic link, or a file with a second name
  Elsewhere,  // opened through a link: not the entry of the path's folder
  Unknown,    // cannot be told: treated as a link by every caller
};

// CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT and backup semantics (so
// that folders open too): a link opens as itself. An empty handle, with the
// Windows error in `error`, when it cannot be opened.
ScopedHandle OpenUnfollowed(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD& error);

// Where `handle`, opened by OpenUnfollowed from `path`, stands.
// Windows opens a link as itself, which its attributes show; Wine 8 follows
// a link whatever the flag says, so what it opened is found by its final
// path, which is then not the path's folder's entry of that name.
Placement PlacementOf(HANDLE handle, const std::wstring& path);

}  // namespace tesvar::wnd
