#pragma once
// Shows the installation check's report, one line per check, as TesvarCmd
// doctor printed it.
#include "common/text.h"
#include "wnd/dialog.h"

namespace tesvar {

class CInstallationCheckDlg final : public wnd::CDialog {
public:
  explicit CInstallationCheckDlg(Text report);

protected:
  bool OnInitDialog() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  Text report_;
};

}  // namespace tesvar
