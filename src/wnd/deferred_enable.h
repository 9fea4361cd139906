#pragma once
// Enabling and disabling a control without painting it on the spot.
#include <windows.h>

namespace tesvar::wnd {

// Sets the control's enabled state and leaves its new look to the next
// WM_PAINT. Themed buttons and edits repaint synchronously on WM_ENABLE; under
// Wine that costs about a millisecond a control, and a quick run's begin and
// end paid it twice for each. Deferred, the paint runs while the window waits
// for the run, and two changes before it paint once.
void EnableWithDeferredPaint(HWND control, bool enable);

}  // namespace tesvar::wnd
