/*
 * Connects a modal dialog's window to its C++ object. DoModal passes the object as the creation
 * parameter, StaticProc stores it in the window at WM_INITDIALOG, and later messages find it there
 * and go to HandleMessage. Control handles found by Item stay cached until WM_NCDESTROY breaks the
 * connection.
 */
#include "wnd/dialog.h"

namespace tesvar::wnd {

namespace {
// Messages whose answer is the dialog procedure's return value itself.
bool AnswersDirectly(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}
}  // namespace

CDialog::~CDialog() {
  // No message may reach a half-destroyed object.
  if (hwnd_ != nullptr && IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

INT_PTR CDialog::DoModal(HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, &CDialog::StaticProc,
                         reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }

// A cached handle is used only while it is still a window; otherwise it is dropped and looked up
// again. A missing control is not cached, so one created later is found.
HWND CDialog::Item(int id) const {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first != id) continue;
    if (IsWindow(it->second)) return it->second;
    items_.erase(it);
    break;
  }
  const HWND item = GetDlgItem(hwnd_, id);
  if (item != nullptr) items_.emplace_back(id, item);
  return item;
}

bool CDialog::HandleMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  if (msg == WM_INITDIALOG) {
    result = OnInitDialog() ? TRUE : FALSE;
    return true;
  }
  return false;
}

INT_PTR CALLBACK CDialog::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CDialog* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CDialog*>(lParam);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG, when no object is stored
  // yet.
  if (self == nullptr) return FALSE;
  LRESULT result = 0;
  const bool handled = self->HandleMessage(msg, wParam, lParam, result);
  // This runs after HandleMessage, so a derived dialog can still use its handle during its last
  // message.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->items_.clear();
  }
  if (!handled) return FALSE;
  if (AnswersDirectly(msg)) return static_cast<INT_PTR>(result);
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace tesvar::wnd
