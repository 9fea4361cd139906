#pragma once
#include "common/text.h"
#include "wnd/dialog.h"

namespace tesvar {

// The about box: the version, the maker and the fingerprint of the product
// the station programs; ends with OK or when closed.
class CAboutDlg final : public wnd::CDialog {
public:
  explicit CAboutDlg(Text fingerprint);

protected:
  bool OnInitDialog() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  Text fingerprint_;
};

}  // namespace tesvar
