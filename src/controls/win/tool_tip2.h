#pragma once
// The balloon of an entry field: a borderless owned popup that shows a short,
// possibly multi-line text in a light-blue rectangle with a blue outline.
#include <windows.h>

#include "common/text.h"
#include "common/win/scoped.h"

namespace tesvar {

class CToolTip2 {
public:
  CToolTip2() = default;
  ~CToolTip2();
  CToolTip2(const CToolTip2&) = delete;
  CToolTip2& operator=(const CToolTip2&) = delete;

  // Creates the hidden popup owned by `owner`, with the owner's font at
  // `pointSize` points and the given margins around the text.
  [[nodiscard]] bool CreateBalloon(HWND owner, int pointSize, int marginX, int marginY);
  // Shows the balloon with its top-left corner at (x, y) of the owner's client
  // area. Does nothing and returns false when the text is empty or the
  // balloon is already shown.
  bool ShowAt(int x, int y);
  void Hide();
  // Takes effect at the next paint.
  void SetText(TextView text) { text_ = text; }
  // Width of the longest line and height of the lines (broken at "\n") of
  // `text` in the balloon font; zero without a window.
  SIZE MeasureText(TextView text) const;

  HWND Hwnd() const { return hwnd_; }
  bool IsVisible() const { return visible_; }

private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Draws at the stored position and moves, sizes and shows the window there.
  void LayoutAndPaint(HDC dc);

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  Text text_;
  bool visible_ = false;
  POINT position_{0, 0};
  wnd::ScopedGdi<HFONT> font_;
  int marginX_ = 0;
  int marginY_ = 0;
};

}  // namespace tesvar
