#pragma once
// UTF-16 text at the Win32 boundary: wchar_t is 16-bit on Windows, so the
// logic's text passes through unchanged.
#include <windows.h>

#include <string>

#include "common/text.h"

namespace tesvar::wnd {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* W(const Text& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline Text FromW(const wchar_t* s) { return s ? Text(reinterpret_cast<const char16_t*>(s)) : Text(); }
inline Text FromW(const wchar_t* s, size_t n) { return Text(reinterpret_cast<const char16_t*>(s), n); }

// 8-bit texts of the device and cipher libraries, in the given code page
// (CP_ACP unless a caller needs another).
Text FromCodePage(const char* s, size_t n, UINT codePage = CP_ACP);
inline Text FromCodePage(const std::string& s, UINT codePage = CP_ACP) {
  return FromCodePage(s.data(), s.size(), codePage);
}
std::string ToCodePage(const Text& s, UINT codePage = CP_ACP);

Text WindowText(HWND hwnd);
Text ItemText(HWND dialog, int id);

}  // namespace tesvar::wnd
