#include "ui/win/engineer_sign_in_dlg.h"

#include <vector>

#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "common/win/wipe_secret.h"
#include "res/resource.h"
#include "common/win/win_text.h"

namespace tesvar {

CEngineerSignInDlg::CEngineerSignInDlg() : wnd::CDialog(IDD_ENGINEER_SIGN_IN) {}

CEngineerSignInDlg::~CEngineerSignInDlg() { WipeSecret(password_); }

bool CEngineerSignInDlg::OnInitDialog() {
  const CTesvarApp& app = TheApp();
  SetWindowTextW(Hwnd(), wnd::W(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_TITLE")));
  SetDlgItemTextW(Hwnd(), IDC_SIGN_IN_PROMPT, wnd::W(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_PROMPT")));
  SetDlgItemTextW(Hwnd(), IDOK, wnd::W(app.GetLanguageText(u"S_OK")));
  SetDlgItemTextW(Hwnd(), IDCANCEL, wnd::W(app.GetLanguageText(u"S_CANCEL")));
  // One character more than a password may have, so that a longer one is
  // refused rather than cut to a shorter one that might match.
  SendMessageW(Item(IDC_SIGN_IN_PASSWORD), EM_LIMITTEXT, kPasswordMaxLength + 1, 0);
  SetFocus(Item(IDC_SIGN_IN_PASSWORD));
  // False tells the dialog manager that the focus has been set here, so it does not move it to its
  // own choice.
  return false;
}

void CEngineerSignInDlg::TakePassword() {
  // Room for the longest text the edit control lets a user type, kPasswordMaxLength + 1, and the
  // closing null.
  std::vector<wchar_t> typed(kPasswordMaxLength + 2, L'\0');
  const int n = GetWindowTextW(Item(IDC_SIGN_IN_PASSWORD), typed.data(), static_cast<int>(typed.size()));
  // Wiped before the assignment, which could otherwise move to a new buffer and leave an earlier
  // password behind in the old one.
  WipeSecret(password_);
  // wchar_t has 16 bits on Windows, so the characters carry over unchanged. An empty field and a
  // failed read both return 0 and give an empty password.
  password_.assign(reinterpret_cast<const char16_t*>(typed.data()), n > 0 ? static_cast<size_t>(n) : 0);
  SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
  SetWindowTextW(Item(IDC_SIGN_IN_PASSWORD), L"");
}

bool CEngineerSignInDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg != WM_COMMAND) return wnd::CDialog::HandleMessage(msg, wParam, lParam, result);
  switch (LOWORD(wParam)) {
    case IDOK:
      // The edit control is gone once DoModal has returned, so the text is copied while the dialog
      // still exists.
      TakePassword();
      EndDialog(IDOK);
      return true;
    case IDCANCEL:
      SetWindowTextW(Item(IDC_SIGN_IN_PASSWORD), L"");
      EndDialog(IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace tesvar
