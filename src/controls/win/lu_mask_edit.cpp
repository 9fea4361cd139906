#include "controls/win/lu_mask_edit.h"

#include "common/private_messages.h"
#include "controls/win/lu_edit.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {
constexpr COLORREF kTextBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(220, 220, 220);
constexpr COLORREF kGreyText = RGB(126, 128, 131);
constexpr COLORREF kFrameBlack = RGB(0, 0, 0);
constexpr int kSideMargin = 5;

struct Selection {
  size_t start;
  size_t end;
};

Selection SelectionOf(HWND edit) {
  DWORD start = 0;
  DWORD end = 0;
  // The pointers receive full 32-bit positions; the message's return value has only 16 bits for
  // each.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

// Character height plus external leading of the edit's current font.
int LineHeight(HWND edit) {
  wnd::ScopedWindowDc dc(edit);
  if (!dc) return 0;
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0));
  // WM_GETFONT answers null when the control uses the system font.
  wnd::ScopedSelect select(dc.Get(), font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc.Get(), &tm)) return 0;
  return tm.tmHeight + tm.tmExternalLeading;
}
}  // namespace

CLUMaskEdit::CLUMaskEdit()
    : whiteBrush_(CreateSolidBrush(kWhite)), greyBrush_(CreateSolidBrush(kLightGrey)) {}

CLUMaskEdit::~CLUMaskEdit() { Detach(); }

bool CLUMaskEdit::SubclassDlgItem(int id, HWND dialog) {
  const HWND edit = GetDlgItem(dialog, id);
  // One object serves one window, since hwnd_ and previous_ hold a single takeover.
  if (hwnd_ != nullptr || edit == nullptr) return false;
  // The edit class keeps its state in its extra bytes; the user data is ours.
  SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The user data is set before this, so the first message reaching WndProc already finds its
  // object.
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CLUMaskEdit::WndProc)));
  if (previous_ == nullptr) {
    SetWindowLongPtrW(edit, GWLP_USERDATA, 0);
    return false;
  }
  hwnd_ = edit;
  // The client area is only recomputed on a frame change.
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void CLUMaskEdit::Detach() {
  if (hwnd_ == nullptr) return;
  // Someone who replaced the procedure after us keeps calling ours; the
  // cleared user data then sends each message straight on.
  if (GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CLUMaskEdit::WndProc)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  }
  // Cleared in either case, so a message arriving later cannot reach an object that is gone.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
}

LRESULT CALLBACK CLUMaskEdit::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CLUMaskEdit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr) return self->HandleMessage(msg, wParam, lParam);
  // Detached while a later subclass still calls us: the edit's own class.
  return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)), hwnd, msg, wParam, lParam);
}

LRESULT CLUMaskEdit::Default(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return CallWindowProcW(previous_, hwnd_, msg, wParam, lParam);
}

LRESULT CLUMaskEdit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Kept locally because WM_NCDESTROY clears hwnd_ through Detach while the handle is still
  // needed.
  const HWND hwnd = hwnd_;
  switch (msg) {
    case WM_GETDLGCODE: {
      // Claim Enter, or the dialog manager turns it into the default button.
      LRESULT code = Default(msg, wParam, lParam);
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      // lParam is null when the dialog manager asks in general rather than about one particular
      // message.
      if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        // Enter carries the owner's identity in wParam, while both focus notifications carry it in
        // lParam.
        SendMessageW(GetParent(hwnd), msg::UM_EDIT_ENTER, static_cast<WPARAM>(OwnerIdentity()), 0);
        return 0;
      }
      // Delete produces no WM_CHAR, so it is checked here; Backspace does produce one and goes
      // through CharFits.
      if (wParam == VK_DELETE && mask_.IsActive() && !DeleteFits()) return 0;
      break;
    case WM_CHAR:
      // Enter's own character: the key was answered at its key-down.
      if (wParam == VK_RETURN) return 0;
      if (mask_.IsActive() && !CharFits(static_cast<char16_t>(wParam))) return 0;
      break;
    case WM_SETFOCUS: {
      // The edit handles the focus change first, so the parent and the balloon act on a field that
      // already has the focus.
      const LRESULT result = Default(msg, wParam, lParam);
      SendMessageW(GetParent(hwnd), msg::UM_EDIT_FOCUS_GAINED, 0, OwnerIdentity());
      if (owner_ != nullptr) owner_->ShowTip();
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = Default(msg, wParam, lParam);
      if (owner_ != nullptr) owner_->HideTip();
      // 1: the control itself applies no range; the parent does.
      SendMessageW(GetParent(hwnd), msg::UM_EDIT_FOCUS_LOST, 1, OwnerIdentity());
      return result;
    }
    case WM_NCCALCSIZE: {
      // The edit works out its usual client area first, and OnNcCalcSize then shrinks that result.
      const LRESULT result = Default(msg, wParam, lParam);
      // With wParam TRUE the first rectangle of NCCALCSIZE_PARAMS is the new client area.
      OnNcCalcSize(*reinterpret_cast<RECT*>(lParam));
      return result;
    }
    case WM_NCPAINT:
      // The default painting is skipped, as it would draw the standard border over the flat frame.
      OnNcPaint();
      return 0;
    case WM_NCDESTROY: {
      const WNDPROC previous = previous_;
      // This is the window's last message, so the object lets go here. Detach clears hwnd_, which
      // rules out Default afterwards.
      Detach();
      return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
    }
    default:
      break;
  }
  return Default(msg, wParam, lParam);
}

bool CLUMaskEdit::CharFits(char16_t c) const {
  const Selection sel = SelectionOf(hwnd_);
  // The window still holds the text from before the key, so a refusal only has to drop the
  // message.
  return mask_.TextFitsMask(controls::CandidateAfterChar(wnd::WindowText(hwnd_), sel.start, sel.end, c));
}

bool CLUMaskEdit::DeleteFits() const {
  const Selection sel = SelectionOf(hwnd_);
  return mask_.TextFitsMask(controls::CandidateAfterDelete(wnd::WindowText(hwnd_), sel.start, sel.end));
}

void CLUMaskEdit::OnNcCalcSize(RECT& client) const {
  if (IsRectEmpty(&client)) return;
  const int line = LineHeight(hwnd_);
  const int height = client.bottom - client.top;
  // Splits the spare height evenly: a height of 30 and a line of 16 take 7 off top and bottom. An
  // odd spare pixel stays in the client area. A line as tall as the area or taller leaves the
  // height alone.
  if (line < height) {
    const int half = (height - line) / 2;
    client.top += half;
    client.bottom -= half;
  }
  client.left += kSideMargin;
  client.right -= kSideMargin;
}

void CLUMaskEdit::OnNcPaint() const {
  RECT window{};
  RECT client{};
  GetWindowRect(hwnd_, &window);
  GetClientRect(hwnd_, &client);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // A window 100 wide with a client area 90 wide gives dx = 5.
  const int dx = (width - client.right) / 2;
  const int dy = (height - client.bottom) / 2;

  wnd::ScopedWindowDc dc(hwnd_, wnd::ScopedWindowDc::Area::kWholeWindow);
  if (!dc) return;
  // The client area is taken as centred in the window.
  ExcludeClipRect(dc.Get(), dx, dy, width - dx, height - dy);
  const RECT whole{0, 0, width, height};
  // The fill covers only the border around the text, because the client area has been clipped out.
  FillRect(dc.Get(), &whole, IsGreyed() ? greyBrush_.Get() : whiteBrush_.Get());
  const wnd::ScopedGdi<HPEN> pen(CreatePen(PS_SOLID, 1, kFrameBlack));
  // Declared after the pen and so destroyed before it, which takes the pen out of the device
  // context before it is deleted.
  const wnd::ScopedSelect selectPen(dc.Get(), pen.Get());
  // The hollow brush makes Rectangle draw just the outline and keep the fill beneath it.
  const wnd::ScopedSelect selectBrush(dc.Get(), GetStockObject(NULL_BRUSH));
  Rectangle(dc.Get(), 0, 0, width, height);
}

bool CLUMaskEdit::IsGreyed() const {
  return !IsWindowEnabled(hwnd_) || (GetWindowLongPtrW(hwnd_, GWL_STYLE) & ES_READONLY) != 0;
}

bool CLUMaskEdit::OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
  // A query about another control is declined, so the parent can go on handling it.
  if (hwnd_ == nullptr || reinterpret_cast<HWND>(lParam) != hwnd_) return false;
  const auto dc = reinterpret_cast<HDC>(wParam);
  if (msg == WM_CTLCOLOREDIT) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextBlack);
    result = reinterpret_cast<LRESULT>(whiteBrush_.Get());
    return true;
  }
  // Windows sends this message instead of WM_CTLCOLOREDIT for an edit that is disabled or
  // read-only.
  if (msg == WM_CTLCOLORSTATIC) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    FillRect(dc, &client, greyBrush_.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kGreyText);
    // The brush belongs to this object and must outlive its use by the control, so the caller must
    // not delete it.
    result = reinterpret_cast<LRESULT>(IsGreyed() ? greyBrush_.Get() : whiteBrush_.Get());
    return true;
  }
  return false;
}

}  // namespace tesvar
