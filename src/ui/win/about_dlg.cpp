/*
 * Fills the about box with the project's fingerprint line and closes it on OK or Cancel.
 */
#include "ui/win/about_dlg.h"

#include "app/tesvar_app.h"
#include "res/resource.h"
#include "common/win/win_text.h"

namespace tesvar {

CAboutDlg::CAboutDlg(Text fingerprint) : wnd::CDialog(IDD_ABOUTBOX), fingerprint_(std::move(fingerprint)) {}

bool CAboutDlg::OnInitDialog() {
  // Without a fingerprint the control keeps its text from the dialog template.
  if (!fingerprint_.empty()) {
    const Text line = FormatWithOneString(TheApp().GetLanguageText(u"IDS_PROJECT_FINGERPRINT"), fingerprint_);
    SetDlgItemTextW(Hwnd(), IDC_ABOUT_FINGERPRINT, wnd::W(line));
  }
  return true;
}

bool CAboutDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Escape and the close box also arrive as IDCANCEL; the id becomes the dialog's result.
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(LOWORD(wParam));
    return true;
  }
  return wnd::CDialog::HandleMessage(msg, wParam, lParam, result);
}

}  // namespace tesvar
