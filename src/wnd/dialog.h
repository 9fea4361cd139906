#pragma once
// The window layer's dialog base: one static procedure binds `this` at
// WM_INITDIALOG and forwards every message to one HandleMessage switch.
#include <windows.h>

#include <utility>
#include <vector>

namespace tesvar::wnd {

class CDialog {
public:
  explicit CDialog(int templateId) : templateId_(templateId) {}
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally; returns the result given to EndDialog, or -1
  // when the dialog could not be created.
  INT_PTR DoModal(HWND owner = nullptr);
  void EndDialog(INT_PTR result);
  HWND Hwnd() const { return hwnd_; }
  // Remembered once found: under Wine each GetDlgItem lists the dialog's
  // children through the window server.
  HWND Item(int id) const;

protected:
  // Return true when the message was handled; `result` is the message's
  // answer (the dialog procedure's return for WM_INITDIALOG and the colour
  // queries, DWLP_MSGRESULT for the others).
  virtual bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The focus rule of WM_INITDIALOG: true lets the dialog manager set it.
  virtual bool OnInitDialog() { return true; }

private:
  static INT_PTR CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  int templateId_;
  HWND hwnd_ = nullptr;
  mutable std::vector<std::pair<int, HWND>> items_;
};

}  // namespace tesvar::wnd
