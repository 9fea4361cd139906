#pragma once
// Base of the production window: owns what the device libraries work on
// (chip data, current writer, writer list), runs writer actions on a worker
// thread, and turns worker-thread and library messages into hooks.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/text.h"
#include "devices/writer_abi.h"
#include "wnd/dialog.h"
#include "wnd/scoped.h"

namespace tesvar {

class CBaseSubDlg : public wnd::CDialog {
public:
  explicit CBaseSubDlg(int templateId);
  ~CBaseSubDlg() override;

  // Hooks, in slot order.
  virtual void EnableControls(bool enable) {}
  virtual devices::WriterRecord* GetWriterRecord() { return &writerRecord_; }
  virtual void OnInitBegin() {}
  virtual void OnInitEnd(LPARAM lParam, WPARAM repeat) {}
  virtual int32_t OnActionBegin() { return 0; }
  virtual int32_t OnActionEnd(int32_t result, devices::ChipDataHandle* handle) { return 0; }
  virtual int32_t OnWriterMessage(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual int32_t OnWriterNotifyB(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual int32_t OnWriterNotifyA(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual int32_t OnWriterChanged(WPARAM wParam, LPARAM lParam);
  virtual void ShowMessage(Text key, Text parameter) {}
  virtual void ShowStatus(Text key, Text parameter) {}

  bool ActionBusy() const { return actionBusy_; }

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  // Loads and binds both libraries from the System folder; on failure the
  // library's message has been shown.
  [[nodiscard]] bool LoadDeviceLibraries();
  // Both initialise exports with the installation's access string; callable
  // from the initialisation thread, which shows its failures itself.
  [[nodiscard]] bool InitDeviceLibraries(int32_t kindMask, int32_t initValue);
  // Starts the initialisation thread; the window may not close until its
  // end message has been handled.
  [[nodiscard]] bool StartInitThread();
  // Starts one action run on its own thread.
  [[nodiscard]] bool StartActionThread(uint32_t actionBits, bool download);
  int32_t ReadWriterList(int32_t kindMask);
  // True while the initialisation thread may still send to the window.
  bool InitThreadPending() const { return initThreadPending_; }
  // Called once the initialisation thread's end message has been handled.
  virtual void OnInitThreadDone() {}

  int32_t writerKindMask_ = 0;
  int32_t chipDataInitValue_ = 0;
  bool initBusy_ = false;
  bool actionBusy_ = false;
  devices::ChipDataHandle chipData_{};
  unsigned char savedWriterIdentity_[devices::writer_record::kIdentitySize] = {};
  devices::WriterRecord writerRecord_{};
  std::vector<devices::WriterRecord> writerList_;
  int32_t writerCount_ = 0;

private:
  static DWORD WINAPI InitThreadProc(void* job);
  static DWORD WINAPI ActionThreadProc(void* job);
  void HandleWriterChanged(WPARAM wParam, LPARAM lParam, LRESULT& result);

  bool initThreadPending_ = false;
  // A change of the writer set seen during a run, prepared once it ends.
  bool writerChangeHeld_ = false;
  wnd::ScopedHandle initThread_;
  wnd::ScopedHandle actionThread_;
};

}  // namespace tesvar
