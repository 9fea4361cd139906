#pragma once
// Base of the production window: runs the initialisation and writer actions
// on worker threads, and turns worker-thread and library messages into
// hooks. What those messages decide lives in the production core.
#include <windows.h>

#include <cstdint>

#include "core/win/action_worker.h"
#include "common/text.h"
#include "core/production_station.h"
#include "devices/win/win32_device_port.h"
#include "wnd/dialog.h"
#include "common/win/scoped.h"

namespace tesvar {

class CBaseSubDlg : public wnd::CDialog, public core::StationView, protected core::RunCounter {
public:
  explicit CBaseSubDlg(int templateId);
  ~CBaseSubDlg() override;

  // Hooks, in slot order.
  void EnableControls(bool enable) override {}
  virtual const devices::WriterRecord* GetWriterRecord() { return &station_.CurrentWriter(); }
  virtual void OnInitBegin() {}
  virtual void OnInitEnd(LPARAM lParam, WPARAM repeat) {}
  virtual int32_t OnActionBegin() { return 0; }
  virtual int32_t OnActionEnd(int32_t result, devices::ChipDataHandle* handle) { return 0; }
  virtual int32_t OnWriterMessage(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual int32_t OnWriterNotifyB(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual int32_t OnWriterNotifyA(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual int32_t OnWriterChanged(WPARAM wParam, LPARAM lParam);
  void ShowMessage(Text key, Text parameter) override {}
  void ShowStatus(Text key, Text parameter) override {}

  bool ActionBusy() const { return station_.State().Busy(); }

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
  // Starts one action run on the action thread.
  [[nodiscard]] bool StartActionThread(uint32_t actionBits, bool download);
  // Called once the initialisation thread's end message has been handled;
  // true when a close was deferred until then.
  virtual void OnInitThreadDone(bool closeNow) {}

  void CountSuccess() override;
  void CountFailure() override;

  int32_t writerKindMask_ = 0;
  int32_t chipDataInitValue_ = 0;
  Win32DevicePort devicePort_;
  core::ProductionStation station_{devicePort_, *this, *this};

private:
  static DWORD WINAPI InitThreadProc(void* job);
  void HandleWriterChanged(WPARAM wParam, LPARAM lParam, LRESULT& result);

  wnd::ScopedHandle initThread_;
  ActionWorker actionWorker_;
};

}  // namespace tesvar
