#pragma once
#include "wnd/dialog.h"

namespace tesvar {

// The about box: no behaviour of its own, ends with OK or when closed.
class CAboutDlg final : public wnd::CDialog {
public:
  CAboutDlg();

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

}  // namespace tesvar
