#include "ui/win/export_records_dlg.h"

#include <commctrl.h>

#include <cstdio>

#include "app/tesvar_app.h"
#include "res/resource.h"
#include "wnd/combo_box.h"
#include "common/win/win_text.h"

namespace tesvar {

CExportRecordsDlg::CExportRecordsDlg() : wnd::CDialog(IDD_EXPORT_RECORDS) {}

bool CExportRecordsDlg::OnInitDialog() {
  const CTesvarApp& app = TheApp();
  SetWindowTextW(Hwnd(), wnd::W(app.GetLanguageText(u"IDS_EXPORT_RECORDS_TITLE")));
  SetDlgItemTextW(Hwnd(), IDC_EXPORT_ALL, wnd::W(app.GetLanguageText(u"IDS_EXPORT_ALL")));
  SetDlgItemTextW(Hwnd(), IDC_EXPORT_FROM_LABEL, wnd::W(app.GetLanguageText(u"IDS_EXPORT_FROM")));
  SetDlgItemTextW(Hwnd(), IDOK, wnd::W(app.GetLanguageText(u"S_OK")));
  SetDlgItemTextW(Hwnd(), IDCANCEL, wnd::W(app.GetLanguageText(u"S_CANCEL")));
  wnd::CheckBox(Item(IDC_EXPORT_ALL)).SetChecked(true);
  // Called once here so that the picker starts out disabled, matching the box just ticked.
  UpdateDayEnabled();
  return true;
}

void CExportRecordsDlg::UpdateDayEnabled() {
  // The state is read from the check box each time rather than kept in a field, so the two
  // controls cannot drift apart after repeated calls.
  EnableWindow(Item(IDC_EXPORT_FROM), wnd::CheckBox(Item(IDC_EXPORT_ALL)).Checked() ? FALSE : TRUE);
}

bool CExportRecordsDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg != WM_COMMAND) return wnd::CDialog::HandleMessage(msg, wParam, lParam, result);
  switch (LOWORD(wParam)) {
    case IDC_EXPORT_ALL:
      UpdateDayEnabled();
      return true;
    case IDOK: {
      // Cleared first, because empty stands for all records: it stays empty when the box is
      // ticked, and also when the picker does not report a valid day.
      fromDay_.clear();
      SYSTEMTIME day{};
      if (!wnd::CheckBox(Item(IDC_EXPORT_ALL)).Checked() &&
          SendMessageW(Item(IDC_EXPORT_FROM), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day)) == GDT_VALID) {
        char text[16];
        // Zero padding gives a fixed width, so 7 March 2024 becomes "2024-03-07" and such texts
        // sort in date order. Ten characters and the null fit in the 16.
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
        fromDay_ = text;
      }
      EndDialog(IDOK);
      return true;
    }
    case IDCANCEL:
      EndDialog(IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace tesvar
