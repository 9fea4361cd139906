#pragma once
// What the production core asks of the two device libraries. The Win32 shell
// binds the real exports; unit tests drive the core with a fake.
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "devices/writer_abi.h"

namespace tesvar::devices {

class DevicePort {
public:
  virtual ~DevicePort() = default;

  // Both libraries' initialise exports; 0 is success.
  virtual int32_t InitialiseChipData(const Text& accessString, int32_t initValue) = 0;
  virtual int32_t InitialiseWriter(const Text& accessString, int32_t kindMask) = 0;

  virtual int32_t NewChipData(const Text& mcuName, ChipDataHandle& handle) = 0;
  virtual int32_t UpdateCoverData(ChipDataHandle& handle) = 0;
  virtual void ReleaseChipData(ChipDataHandle& handle) = 0;
  // The writer kinds the chip supports, narrowed from `kindMask`.
  virtual int32_t SupportedWriterKinds(const Text& mcuName, int32_t kindMask) = 0;

  virtual std::vector<WriterRecord> Writers(int32_t kindMask) = 0;
  virtual int32_t UpdateFirmware(WriterRecord& writer, int32_t kind, ChipDataHandle& handle) = 0;
  // Runs on the action thread while the window waits for its end.
  virtual int32_t ExecuteAction(WriterRecord& writer, const char16_t* action,
                                ChipDataHandle& handle, int32_t download) = 0;
  // The writer's message in the language, never longer than the library's
  // 1000-character buffer.
  virtual Text TranslateMessage(const Text& message, const Text& language) = 0;

  // 8-bit texts of the libraries are in the platform's ANSI code page.
  virtual Text FromDeviceText(const std::string& text) = 0;
  virtual std::string ToDeviceText(const Text& text) = 0;
};

}  // namespace tesvar::devices
