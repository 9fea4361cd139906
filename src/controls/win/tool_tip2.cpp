/*
 * Draws a text balloon in a popup that sizes itself to its text whenever it is painted.
 * CreateBalloon has to succeed first: it makes the font and the hidden window, and WndProc stores
 * the handle in the object while the window is being created. ShowAt keeps the position and sets
 * the visible flag, then LayoutAndPaint measures, draws and shows in one pass, which WM_PAINT
 * repeats later. Either the object or the owner window may go first, because WM_NCDESTROY clears
 * the handle that the destructor tests.
 */
#include "controls/win/tool_tip2.h"

#include "common/win/win_text.h"

namespace tesvar {

namespace {
constexpr wchar_t kClassName[] = L"CToolTip2";
constexpr COLORREF kFill = RGB(228, 241, 251);
constexpr COLORREF kOutline = RGB(42, 175, 239);
constexpr int kOutlineWidth = 3;
// Left-aligned, lines broken at line breaks only, '&' shown as it is.
constexpr UINT kTextFormat = DT_LEFT | DT_NOPREFIX;

// No class style, cursor, background brush or icon: the balloon paints all of itself.
bool RegisterBalloonClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  // A second balloon in the process finds the class already registered, which counts as success.
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// DT_CALCRECT draws nothing and only grows the empty rectangle to the text. The other flags are
// those of the real drawing, so both break lines at the same places.
SIZE MeasureIn(HDC dc, HFONT font, TextView text) {
  const wnd::ScopedSelect select(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()), &r,
            kTextFormat | DT_CALCRECT);
  return {r.right - r.left, r.bottom - r.top};
}
}  // namespace

CToolTip2::~CToolTip2() {
  if (hwnd_ == nullptr) return;
  // No message may reach this object while it is destroyed.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
}

bool CToolTip2::CreateBalloon(HWND owner, int pointSize, int marginX, int marginY) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterBalloonClass(instance, &CToolTip2::WndProc)) return false;

  auto ownerFont = reinterpret_cast<HGDIOBJ>(SendMessageW(owner, WM_GETFONT, 0, 0));
  if (ownerFont == nullptr) ownerFont = GetStockObject(DEFAULT_GUI_FONT);
  LOGFONTW lf{};
  if (GetObjectW(ownerFont, sizeof(lf), &lf) == 0) return false;
  {
    // The point-size conversion of the platform, on the screen.
    const wnd::ScopedWindowDc screen(nullptr);
    // A negative height asks for the character height without internal leading: 9 points at 96 dpi
    // give -MulDiv(9, 96, 72) = -12.
    lf.lfHeight = -MulDiv(pointSize, GetDeviceCaps(screen.Get(), LOGPIXELSY), 72);
    lf.lfWidth = 0;
  }
  font_.Reset(CreateFontIndirectW(&lf));
  marginX_ = marginX;
  marginY_ = marginY;
  owner_ = owner;

  // `this` reaches WndProc as the creation parameter, and hwnd_ is set there, not from this return
  // value.
  return CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, owner, nullptr, instance, this) != nullptr;
}

bool CToolTip2::ShowAt(int x, int y) {
  if (text_.empty() || visible_ || hwnd_ == nullptr) return false;
  position_ = {x, y};
  visible_ = true;
  const wnd::ScopedWindowDc dc(hwnd_);
  LayoutAndPaint(dc.Get());
  return true;
}

void CToolTip2::Hide() {
  if (hwnd_ != nullptr) ShowWindow(hwnd_, SW_HIDE);
  visible_ = false;
}

SIZE CToolTip2::MeasureText(TextView text) const {
  if (hwnd_ == nullptr) return {0, 0};
  const wnd::ScopedWindowDc dc(hwnd_);
  return MeasureIn(dc.Get(), font_.Get(), text);
}

void CToolTip2::LayoutAndPaint(HDC dc) {
  const SIZE text = MeasureIn(dc, font_.Get(), text_);
  // The margin counts on both sides: a text 80 wide with a margin of 8 gives 96.
  const int width = text.cx + 2 * marginX_;
  const int height = text.cy + 2 * marginY_;
  POINT screen = position_;
  ClientToScreen(owner_, &screen);

  const wnd::ScopedGdi<HBRUSH> fill(CreateSolidBrush(kFill));
  const wnd::ScopedGdi<HPEN> outline(CreatePen(PS_SOLID, kOutlineWidth, kOutline));
  {
    // The inner scope deselects the brush and the pen before their owners delete them.
    const wnd::ScopedSelect selectBrush(dc, fill.Get());
    const wnd::ScopedSelect selectPen(dc, outline.Get());
    Rectangle(dc, 0, 0, width, height);
  }
  const wnd::ScopedSelect selectFont(dc, font_.Get());
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  SetBkMode(dc, TRANSPARENT);
  // Both offsets are the horizontal margin, as the balloon has always drawn.
  RECT textRect{marginX_, marginX_, marginX_ + text.cx, marginX_ + text.cy};
  DrawTextW(dc, wnd::W(text_), static_cast<int>(text_.size()), &textRect, kTextFormat);

  // Showing or growing the window makes Windows send a WM_PAINT, which draws the newly exposed
  // area.
  SetWindowPos(hwnd_, HWND_TOP, screen.x, screen.y, width, height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

LRESULT CALLBACK CToolTip2::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* created = reinterpret_cast<CToolTip2*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* self = reinterpret_cast<CToolTip2*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet.
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      const HDC dc = BeginPaint(hwnd, &ps);
      // A paint that was queued before the balloon was hidden must not show it again.
      if (self->visible_) self->LayoutAndPaint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      // Destroyed with its owner: forget the handle.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      self->visible_ = false;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace tesvar
