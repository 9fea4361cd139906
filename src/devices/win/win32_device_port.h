/*
 * Implements the device port by handing its calls to the bound library tables. The message window
 * is the only state an object keeps; the tables are shared by the whole process.
 */
#pragma once
// The device port on the real libraries, bound by LoadDeviceLibraryFiles.
#include <windows.h>

#include "devices/device_port.h"

namespace tesvar {

class Win32DevicePort final : public devices::DevicePort {
public:
  // The window that receives the writer library's messages.
  void SetMessageWindow(HWND window) { window_ = window; }

  int32_t InitialiseChipData(const Text& accessString, int32_t initValue) override;
  // Hands over the window set at that moment, so SetMessageWindow has to come first; setting
  // another window later does not reach the library by itself.
  int32_t InitialiseWriter(const Text& accessString, int32_t kindMask) override;
  int32_t NewChipData(const Text& mcuName, devices::ChipDataHandle& handle) override;
  int32_t UpdateCoverData(devices::ChipDataHandle& handle) override;
  void ReleaseChipData(devices::ChipDataHandle& handle) override;
  int32_t SupportedWriterKinds(const Text& mcuName, int32_t kindMask) override;
  std::vector<devices::WriterRecord> Writers(int32_t kindMask) override;
  int32_t UpdateFirmware(devices::WriterRecord& writer, int32_t kind, devices::ChipDataHandle& handle) override;
  int32_t ExecuteAction(devices::WriterRecord& writer, const char16_t* action, devices::ChipDataHandle& handle,
                        int32_t download) override;
  Text TranslateMessage(const Text& message, const Text& language) override;
  Text FromDeviceText(const std::string& text) override;
  std::string ToDeviceText(const Text& text) override;

private:
  // Null until SetMessageWindow is called. The port only borrows the window and never destroys it.
  HWND window_ = nullptr;
};

}  // namespace tesvar
