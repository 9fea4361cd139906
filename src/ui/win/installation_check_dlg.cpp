#include "ui/win/installation_check_dlg.h"

#include "app/tesvar_app.h"
#include "res/resource.h"
#include "common/win/win_text.h"

namespace tesvar {

CInstallationCheckDlg::CInstallationCheckDlg(Text report)
    : wnd::CDialog(IDD_INSTALLATION_CHECK), report_(std::move(report)) {}

bool CInstallationCheckDlg::OnInitDialog() {
  const CTesvarApp& app = TheApp();
  SetWindowTextW(Hwnd(), wnd::W(app.GetLanguageText(u"IDS_CHECK_INSTALLATION_TITLE")));
  SetDlgItemTextW(Hwnd(), IDOK, wnd::W(app.GetLanguageText(u"S_OK")));
  SetDlgItemTextW(Hwnd(), IDC_CHECK_REPORT, wnd::W(report_));
  // With the focus on OK the Enter key closes the dialog at once; returning false below keeps the
  // dialog manager from moving the focus.
  SetFocus(Item(IDOK));
  return false;
}

bool CInstallationCheckDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    // Cancel also ends with IDOK, since there is no choice here for the caller to act on.
    EndDialog(IDOK);
    return true;
  }
  return wnd::CDialog::HandleMessage(msg, wParam, lParam, result);
}

}  // namespace tesvar
