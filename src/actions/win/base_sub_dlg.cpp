#include "actions/win/base_sub_dlg.h"

#include "common/private_messages.h"

namespace tesvar {

CBaseSubDlg::CBaseSubDlg(int templateId) : wnd::CDialog(templateId) {}

CBaseSubDlg::~CBaseSubDlg() = default;

int32_t CBaseSubDlg::OnWriterChanged(WPARAM, LPARAM) {
  PostMessageW(Hwnd(), msg::UWM_INIT_END, 1, 0);
  return 0;
}

bool CBaseSubDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case msg::UWM_INIT_BEGIN:
      initBusy_ = true;
      OnInitBegin();
      result = 0;
      return true;
    case msg::UWM_INIT_END:
      OnInitEnd(lParam, wParam);
      initBusy_ = false;
      result = 0;
      return true;
    case msg::UWM_ACTION_BEGIN:
      actionBusy_ = true;
      EnableControls(false);
      result = OnActionBegin();
      return true;
    case msg::UWM_ACTION_END:
      actionBusy_ = false;
      result = OnActionEnd(static_cast<int32_t>(wParam), reinterpret_cast<devices::ChipDataHandle*>(lParam));
      EnableControls(true);
      return true;
    case msg::UWM_WRITER_MESSAGE:
      result = OnWriterMessage(wParam, lParam);
      return true;
    case msg::UWM_WRITER_NOTIFY_B:
      result = OnWriterNotifyB(wParam, lParam);
      return true;
    case msg::UWM_WRITER_NOTIFY_A:
      result = OnWriterNotifyA(wParam, lParam);
      return true;
    case msg::UWM_WRITER_CHANGED:
      if (initBusy_) {
        result = 0;
      } else {
        OnWriterChanged(wParam, lParam);
        result = 1;
      }
      return true;
    default:
      return wnd::CDialog::HandleMessage(message, wParam, lParam, result);
  }
}

}  // namespace tesvar
