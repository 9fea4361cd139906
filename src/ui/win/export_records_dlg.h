#pragma once
// Asks which production records to export: all of them, or those from a
// chosen day on.
#include "common/text.h"
#include "wnd/dialog.h"

namespace tesvar {

class CExportRecordsDlg final : public wnd::CDialog {
public:
  CExportRecordsDlg();
  // After OK: empty for all records, else the day as "YYYY-MM-DD".
  const std::string& FromDay() const { return fromDay_; }

protected:
  bool OnInitDialog() override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void UpdateDayEnabled();
  std::string fromDay_;
};

}  // namespace tesvar
