#include "common/win/win_text.h"

#include <vector>

namespace tesvar::wnd {

Text FromCodePage(const char* s, size_t n, UINT codePage) {
  if (n == 0) return Text();
  const int len = MultiByteToWideChar(codePage, 0, s, static_cast<int>(n), nullptr, 0);
  if (len <= 0) return Text();
  std::vector<wchar_t> buf(static_cast<size_t>(len));
  MultiByteToWideChar(codePage, 0, s, static_cast<int>(n), buf.data(), len);
  return FromW(buf.data(), buf.size());
}

std::string ToCodePage(const Text& s, UINT codePage) {
  if (s.empty()) return std::string();
  const int len = WideCharToMultiByte(codePage, 0, W(s), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(codePage, 0, W(s), static_cast<int>(s.size()), out.data(), len, nullptr, nullptr);
  return out;
}

Text WindowText(HWND hwnd) {
  const int len = GetWindowTextLengthW(hwnd);
  if (len <= 0) return Text();
  std::vector<wchar_t> buf(static_cast<size_t>(len) + 1);
  const int got = GetWindowTextW(hwnd, buf.data(), len + 1);
  return FromW(buf.data(), static_cast<size_t>(got > 0 ? got : 0));
}

Text ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

}  // namespace tesvar::wnd
