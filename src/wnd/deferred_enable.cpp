#include "wnd/deferred_enable.h"

namespace tesvar::wnd {

void EnableWithDeferredPaint(HWND control, bool enable) {
  // The default redraw switch, called directly: an edit keeps WM_SETREDRAW
  // for itself, and setting the style instead has every themed control
  // re-open its theme on WM_STYLECHANGED.
  const bool visible = IsWindowVisible(control) != FALSE;
  if (visible) DefWindowProcW(control, WM_SETREDRAW, FALSE, 0);
  EnableWindow(control, enable ? TRUE : FALSE);
  if (!visible) return;
  DefWindowProcW(control, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

}  // namespace tesvar::wnd
