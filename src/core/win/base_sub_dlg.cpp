#include "core/win/base_sub_dlg.h"

#include "app/tesvar_app.h"
#include "common/private_messages.h"
#include "devices/win/device_libraries.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {

struct InitJob {
  int32_t kindMask;
  int32_t initValue;
  CBaseSubDlg* window;
  HWND hwnd;
};

}  // namespace

CBaseSubDlg::CBaseSubDlg(int templateId) : wnd::CDialog(templateId) {}

CBaseSubDlg::~CBaseSubDlg() {
  // Both workers are past their last message by now; let them finish before
  // the chip data they were given goes away.
  if (initThread_) WaitForSingleObject(initThread_.Get(), 5000);
  actionWorker_.WaitIdle(5000);
  station_.ReleaseChipData();
}

void CBaseSubDlg::CountSuccess() { TheApp().CountSuccess(); }
void CBaseSubDlg::CountFailure() { TheApp().CountFailure(); }

bool CBaseSubDlg::LoadDeviceLibraries() {
  switch (LoadDeviceLibraryFiles(TheApp().systemFolder)) {
    case LibraryLoad::Loaded:
      return true;
    case LibraryLoad::WriterLibraryRefused:
      ShowMessage(u"Load Brevant dll error", Text());
      return false;
    case LibraryLoad::ChipDataLibraryRefused:
      ShowMessage(u"Load Ordalis dll error", Text());
      return false;
  }
  return false;
}

bool CBaseSubDlg::InitDeviceLibraries(int32_t kindMask, int32_t initValue) {
  devicePort_.SetMessageWindow(Hwnd());
  return station_.InitialiseLibraries(kindMask, initValue);
}

bool CBaseSubDlg::StartInitThread() {
  // The thread owns the job once it has started and deletes it at its end; only a failed start
  // leaves it to be deleted here.
  auto* job = new InitJob{writerKindMask_, chipDataInitValue_, this, Hwnd()};
  initThread_.Reset(CreateThread(nullptr, 0, &CBaseSubDlg::InitThreadProc, job, 0, nullptr));
  if (!initThread_) {
    delete job;
    return false;
  }
  return true;
}

DWORD WINAPI CBaseSubDlg::InitThreadProc(void* param) {
  auto* job = static_cast<InitJob*>(param);
  // SendMessageW returns after the window has handled the message, so the phase is Initialising
  // before the libraries are called.
  SendMessageW(job->hwnd, msg::UWM_INIT_BEGIN, 0, 0);
  // A failure has been shown; the window prepares writer and chip data anyway.
  (void)job->window->InitDeviceLibraries(job->kindMask, job->initValue);
  SendMessageW(job->hwnd, msg::UWM_INIT_END, 0, 0);
  delete job;
  return 0;
}

bool CBaseSubDlg::StartActionThread(uint32_t actionBits, bool download) {
  core::ProductionStation* station = &station_;
  const HWND hwnd = Hwnd();
  // The worker counts as idle only after the window has handled the end message. A new run must
  // therefore not be started from inside OnActionEnd: Run would wait on the window's thread for a
  // job that is itself waiting for that thread.
  return actionWorker_.Run([station, hwnd, actionBits, download] {
    SendMessageW(hwnd, msg::UWM_ACTION_BEGIN, 0, 0);
    const int32_t result = station->ExecuteRun(actionBits, download);
    // Going through uint32_t keeps the 32 bits without sign extension: -1 travels as 0xFFFFFFFF,
    // and the handler's cast to int32_t makes it -1 again.
    SendMessageW(hwnd, msg::UWM_ACTION_END, static_cast<WPARAM>(static_cast<uint32_t>(result)),
                 reinterpret_cast<LPARAM>(&station->ChipData()));
  });
}

int32_t CBaseSubDlg::OnWriterChanged(WPARAM, LPARAM) {
  // Posted, not sent, so the preparation starts from the message loop after the current handler
  // has returned. The 1 marks it as a repeat, which InitEnd may hold.
  PostMessageW(Hwnd(), msg::UWM_INIT_END, 1, 0);
  return 0;
}

void CBaseSubDlg::HandleWriterChanged(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (station_.State().WriterChanged()) {
    case core::WriterChange::Refused:
      result = 0;
      return;
    case core::WriterChange::Held:
      result = 1;
      return;
    case core::WriterChange::PrepareNow:
      result = 1;
      // The answer is already in result; the hook's own return value is not used.
      OnWriterChanged(wParam, lParam);
      return;
  }
}

bool CBaseSubDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case msg::UWM_INIT_BEGIN:
      station_.State().InitBegin();
      OnInitBegin();
      result = 0;
      return true;
    case msg::UWM_INIT_END: {
      result = 0;
      // A held repeat stops here without reaching OnInitEnd; the state machine has noted it for
      // later.
      if (!station_.State().InitEnd(wParam != 0)) return true;
      OnInitEnd(lParam, wParam);
      // Only after OnInitEnd, so the station does not become Ready before its first preparation is
      // done.
      const core::StationStateMachine::AfterInit after = station_.State().InitEndHandled(wParam != 0);
      if (after.prepareAgain) OnWriterChanged(0, 0);
      if (wParam == 0) OnInitThreadDone(after.closeNow);
      return true;
    }
    case msg::UWM_ACTION_BEGIN:
      station_.State().ActionBegin();
      EnableControls(false);
      result = OnActionBegin();
      return true;
    case msg::UWM_ACTION_END: {
      // The phase is Ready before the hook runs, but the held change is posted only after it, so
      // that OnActionEnd still works with the writer and chip data of the run.
      const bool changeHeld = station_.State().ActionEnd();
      result = OnActionEnd(static_cast<int32_t>(wParam), reinterpret_cast<devices::ChipDataHandle*>(lParam));
      EnableControls(true);
      if (changeHeld) OnWriterChanged(0, 0);
      return true;
    }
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
      HandleWriterChanged(wParam, lParam, result);
      return true;
    default:
      return wnd::CDialog::HandleMessage(message, wParam, lParam, result);
  }
}

}  // namespace tesvar
