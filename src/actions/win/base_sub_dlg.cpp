/*
 * Runs library initialisation and writer actions on worker threads, which report their start and
 * end to the window by synchronous messages that HandleMessage turns into hooks. Two busy flags
 * decide what a writer change may do: it is dropped during initialisation, and held during a run
 * and replayed when the run ends. A worker owns its heap-allocated job and deletes it as its last
 * step, but the pointers inside reach into the window, so the window has to outlive the thread.
 */
#include "actions/win/base_sub_dlg.h"

#include "actions/action_table.h"
#include "app/tesvar_app.h"
#include "common/private_messages.h"
#include "devices/win/device_libraries.h"
#include "ui/ini_reader.h"
#include "wnd/win_text.h"

namespace tesvar {

namespace {

// Mask and value are copies, so changing the members later does not reach a thread already
// started; the window is borrowed.
struct InitJob {
  int32_t kindMask;
  int32_t initValue;
  CBaseSubDlg* window;
  HWND hwnd;
};

// Writer and chipData point at the dialog's own members, not at copies, so neither may be prepared
// anew while a run lasts.
struct ActionJob {
  uint32_t actionBits;
  devices::WriterRecord* writer;
  devices::ChipDataHandle* chipData;
  int32_t download;
  HWND hwnd;
};

// The 16-character access string both libraries check; a setting of the
// installation, never a literal of the program.
Text AccessString() {
  const CTesvarApp& app = TheApp();
  if (app.SettingReader() == nullptr) return Text();
  return app.SettingReader()->GetString(app.settingFile, u"Config", u"AccessString", u"", 17);
}

}  // namespace

CBaseSubDlg::CBaseSubDlg(int templateId) : wnd::CDialog(templateId) {}

CBaseSubDlg::~CBaseSubDlg() {
  // Both workers are past their last message by now; let them finish before
  // the chip data they were given goes away.
  if (initThread_) WaitForSingleObject(initThread_.Get(), 5000);
  if (actionThread_) WaitForSingleObject(actionThread_.Get(), 5000);
  // The library releases the data only in state 1 and with its export bound. The handle is zeroed
  // afterwards only if its state is still nonzero.
  if (devices::HandleState(chipData_) == 1 && ChipData().releaseData != nullptr) {
    ChipData().releaseData(devices::RecordDataHandle(devices::HandleRecord(chipData_)), &chipData_);
  }
  if (devices::HandleState(chipData_) != 0) devices::ZeroHandle(chipData_);
}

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
  const Text access = AccessString();
  // Zero means success for both exports. The chip data library goes first, and its failure returns
  // before the writer library is touched.
  if (ChipData().initialOrdalis(access.c_str(), initValue) != 0) {
    ShowMessage(u"Initial Ordalis error", Text());
    return false;
  }
  if (Writer().initialBrevant(Hwnd(), GetModuleHandleW(nullptr), access.c_str(), kindMask) != 0) {
    ShowMessage(u"Initial Brevant error", Text());
    return false;
  }
  return true;
}

bool CBaseSubDlg::StartInitThread() {
  auto* job = new InitJob{writerKindMask_, chipDataInitValue_, this, Hwnd()};
  // Raised before the thread exists, so it is up whenever the end message is handled; a failed
  // start lowers it, as no end message will follow.
  initThreadPending_ = true;
  initThread_.Reset(CreateThread(nullptr, 0, &CBaseSubDlg::InitThreadProc, job, 0, nullptr));
  if (!initThread_) {
    initThreadPending_ = false;
    delete job;
    return false;
  }
  return true;
}

DWORD WINAPI CBaseSubDlg::InitThreadProc(void* param) {
  auto* job = static_cast<InitJob*>(param);
  // SendMessageW waits for the handler, so initBusy_ is already true when the libraries are first
  // called.
  SendMessageW(job->hwnd, msg::UWM_INIT_BEGIN, 0, 0);
  // A failure has been shown; the window prepares writer and chip data anyway.
  (void)job->window->InitDeviceLibraries(job->kindMask, job->initValue);
  // The 0 in wParam marks the thread's own end message; OnWriterChanged posts the same message
  // with 1.
  SendMessageW(job->hwnd, msg::UWM_INIT_END, 0, 0);
  delete job;
  return 0;
}

bool CBaseSubDlg::StartActionThread(uint32_t actionBits, bool download) {
  if (actionThread_) {
    WaitForSingleObject(actionThread_.Get(), INFINITE);  // the last run is past its end message
    actionThread_.Reset();
  }
  auto* job = new ActionJob{actionBits, &writerRecord_, &chipData_, download ? 1 : 0, Hwnd()};
  actionThread_.Reset(CreateThread(nullptr, 0, &CBaseSubDlg::ActionThreadProc, job, 0, nullptr));
  if (!actionThread_) {
    delete job;
    return false;
  }
  return true;
}

DWORD WINAPI CBaseSubDlg::ActionThreadProc(void* param) {
  auto* job = static_cast<ActionJob*>(param);
  SendMessageW(job->hwnd, msg::UWM_ACTION_BEGIN, 0, 0);
  // The callback binds this run's writer and chip data, so the sequence supplies just the action
  // name and its download argument.
  const int32_t result =
      RunActionSequence(job->actionBits, job->download != 0, [job](const char16_t* name, int32_t download) {
        return Writer().executeWriterAction(job->writer, name, job->chipData, download);
      });
  // Going through uint32_t avoids sign extension in a 64-bit WPARAM: -1 travels as 4294967295 and
  // the handler's cast makes it -1 again.
  SendMessageW(job->hwnd, msg::UWM_ACTION_END, static_cast<WPARAM>(static_cast<uint32_t>(result)),
               reinterpret_cast<LPARAM>(job->chipData));
  delete job;
  return 0;
}

int32_t CBaseSubDlg::ReadWriterList(int32_t kindMask) {
  writerList_.clear();
  // Called with null for the count, then again to fill a list of that size. Zero or a negative
  // count leaves an empty list and returns 0.
  writerCount_ = Writer().getWriterInformation(kindMask, nullptr);
  if (writerCount_ <= 0) {
    writerCount_ = 0;
    return 0;
  }
  writerList_.assign(static_cast<size_t>(writerCount_), devices::WriterRecord{});
  Writer().getWriterInformation(kindMask, writerList_.data());
  return writerCount_;
}

int32_t CBaseSubDlg::OnWriterChanged(WPARAM, LPARAM) {
  // Posted, not sent, so preparation starts after the current message has returned. It arrives as
  // OnInitEnd with repeat 1.
  PostMessageW(Hwnd(), msg::UWM_INIT_END, 1, 0);
  return 0;
}

void CBaseSubDlg::HandleWriterChanged(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (initBusy_) {
    result = 0;
    return;
  }
  // A held change is also answered with 1; several changes during one run collapse into a single
  // flag and one preparation.
  result = 1;
  // The running action uses the writer record and the chip data: prepare
  // again only once the run has ended.
  if (actionBusy_) {
    writerChangeHeld_ = true;
    return;
  }
  OnWriterChanged(wParam, lParam);
}

bool CBaseSubDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case msg::UWM_INIT_BEGIN:
      initBusy_ = true;
      OnInitBegin();
      result = 0;
      return true;
    case msg::UWM_INIT_END:
      result = 0;
      if (wParam != 0 && actionBusy_) {
        writerChangeHeld_ = true;  // posted before the run began: prepare after it
        return true;
      }
      OnInitEnd(lParam, wParam);
      initBusy_ = false;
      // A repeat cannot report the thread as done. The flag drops before the hook, so
      // OnInitThreadDone already sees InitThreadPending() as false.
      if (wParam == 0 && initThreadPending_) {
        initThreadPending_ = false;
        OnInitThreadDone();
      }
      return true;
    case msg::UWM_ACTION_BEGIN:
      actionBusy_ = true;
      EnableControls(false);
      result = OnActionBegin();
      return true;
    case msg::UWM_ACTION_END:
      // Lowered before the hook, so OnActionEnd finds ActionBusy() false.
      actionBusy_ = false;
      result = OnActionEnd(static_cast<int32_t>(wParam), reinterpret_cast<devices::ChipDataHandle*>(lParam));
      EnableControls(true);
      if (writerChangeHeld_) {
        writerChangeHeld_ = false;
        OnWriterChanged(0, 0);
      }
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
      HandleWriterChanged(wParam, lParam, result);
      return true;
    default:
      return wnd::CDialog::HandleMessage(message, wParam, lParam, result);
  }
}

}  // namespace tesvar
