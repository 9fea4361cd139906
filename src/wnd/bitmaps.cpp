/*
 * Loads bitmap files and makes recoloured copies of bitmaps. A copy is read from the source into a
 * new DIB section, whose pixels are then edited in memory, so the source keeps its colours. Both
 * functions return a handle that the caller owns and must free with DeleteObject.
 */
#include "wnd/bitmaps.h"

namespace tesvar::wnd {

HBITMAP ReplaceWhite(HBITMAP bitmap, COLORREF colour) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return nullptr;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = info.bmWidth;
  bi.bmiHeader.biHeight = info.bmHeight;  // bottom-up
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (copy != nullptr &&
      GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), bits, &bi, DIB_RGB_COLORS) == 0) {
    // A copy whose pixels could not be read is deleted here, so the caller gets null and nothing
    // leaks.
    DeleteObject(copy);
    copy = nullptr;
  }
  ReleaseDC(nullptr, screen);
  if (copy == nullptr) return nullptr;
  // DIB pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
  const DWORD replacement = (static_cast<DWORD>(GetRValue(colour)) << 16) |
                            (static_cast<DWORD>(GetGValue(colour)) << 8) | GetBValue(colour);
  auto* pixel = static_cast<DWORD*>(bits);
  const size_t count = static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight);
  for (size_t i = 0; i < count; ++i) {
    // The mask ignores the unused top byte: 0x00FFFFFF and 0xFFFFFFFF both match, while 0x00FFFFFE
    // stays.
    if ((pixel[i] & 0x00FFFFFF) == 0x00FFFFFF) pixel[i] = replacement;
  }
  return copy;
}

HBITMAP LoadBitmapFile(const wchar_t* path) {
  return static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

}  // namespace tesvar::wnd
