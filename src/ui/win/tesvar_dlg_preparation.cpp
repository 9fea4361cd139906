// Writer and chip-data preparation as the window shows it: the writer and
// package lists, and the program-and-lock button.
#include "res/resource.h"
#include "ui/win/tesvar_dlg.h"
#include "wnd/combo_box.h"

namespace tesvar {

void CTesvarDlg::OnInitBegin() { station_.OnInitBegin(); }

void CTesvarDlg::OnInitEnd(LPARAM, WPARAM repeat) {
  if (station_.PrepareWriters(repeat != 0)) SetFocus(Item(IDC_CODE_FORMAT));
}

void CTesvarDlg::ShowWriters(const std::vector<Text>& items, int selected) {
  wnd::ComboBox list(Item(IDC_WRITER_LIST));
  list.Fill(items);
  if (selected >= 0) list.Select(selected);
}

void CTesvarDlg::ShowPackages(const std::vector<Text>& items, int selected) {
  wnd::ComboBox list(Item(IDC_PACKAGE_LIST));
  list.Fill(items);
  if (selected >= 0) list.Select(selected);
}

void CTesvarDlg::EnableProgramButton(bool enable) { EnableWindow(Item(IDC_PROGRAM_AND_LOCK), enable ? TRUE : FALSE); }

}  // namespace tesvar
