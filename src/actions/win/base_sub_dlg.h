#pragma once
// Base of the production window: owns what the device libraries work on and
// turns worker-thread and library messages into hooks.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/text.h"
#include "devices/writer_abi.h"
#include "wnd/dialog.h"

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

  bool InitBusy() const { return initBusy_; }
  bool ActionBusy() const { return actionBusy_; }

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  int32_t writerKindMask_ = 0;
  int32_t chipDataInitValue_ = 0;
  bool initBusy_ = false;
  bool actionBusy_ = false;
  devices::ChipDataHandle chipData_{};
  unsigned char savedWriterIdentity_[devices::writer_record::kIdentitySize] = {};
  devices::WriterRecord writerRecord_{};
  std::vector<devices::WriterRecord> writerList_;
  int32_t writerCount_ = 0;
};

}  // namespace tesvar
