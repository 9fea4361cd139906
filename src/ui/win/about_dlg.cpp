#include "ui/win/about_dlg.h"

#include "res/resource.h"

namespace tesvar {

CAboutDlg::CAboutDlg() : wnd::CDialog(IDD_ABOUTBOX) {}

bool CAboutDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(LOWORD(wParam));
    return true;
  }
  return wnd::CDialog::HandleMessage(msg, wParam, lParam, result);
}

}  // namespace tesvar
