#pragma once
#include <windows.h>

namespace tesvar::wnd {

// A 32-bit bottom-up copy of `bitmap` in which every exactly-white pixel
// takes `colour`, so a picture's white shows the dialog's background. Null
// when a drawing surface or the copy cannot be created.
HBITMAP ReplaceWhite(HBITMAP bitmap, COLORREF colour);

// Loads a bitmap file at its own size; null when it does not load.
HBITMAP LoadBitmapFile(const wchar_t* path);

}  // namespace tesvar::wnd
