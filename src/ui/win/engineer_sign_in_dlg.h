#pragma once
// Asks for the engineer password. The typed text is handed to the caller,
// which checks and wipes it; the edit control is emptied before it closes.
#include "common/text.h"
#include "wnd/dialog.h"

namespace tesvar {

class CEngineerSignInDlg final : public wnd::CDialog {
public:
  CEngineerSignInDlg();
  ~CEngineerSignInDlg() override;
  // After OK; the caller wipes it.
  Text& Password() { return password_; }

protected:
  bool OnInitDialog() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void TakePassword();
  Text password_;
};

}  // namespace tesvar
