#include "devices/win/win32_device_port.h"

#include <array>

#include "devices/win/device_libraries.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {
constexpr int32_t kMessageCapacity = 1000;
}  // namespace

int32_t Win32DevicePort::InitialiseChipData(const Text& accessString, int32_t initValue) {
  return ChipData().initialOrdalis(accessString.c_str(), initValue);
}

int32_t Win32DevicePort::InitialiseWriter(const Text& accessString, int32_t kindMask) {
  return Writer().initialBrevant(window_, GetModuleHandleW(nullptr), accessString.c_str(), kindMask);
}

int32_t Win32DevicePort::NewChipData(const Text& mcuName, devices::ChipDataHandle& handle) {
  // Passed by address, so it needs a variable; whatever the library leaves in it is dropped.
  int32_t preset = -1;
  return ChipData().newFile(&preset, mcuName.c_str(), &handle);
}

int32_t Win32DevicePort::UpdateCoverData(devices::ChipDataHandle& handle) {
  // Both arguments come from the one handle, which must therefore already hold a record, as after
  // a successful NewChipData.
  return ChipData().updateCoverData(devices::RecordDataHandle(devices::HandleRecord(handle)), &handle);
}

void Win32DevicePort::ReleaseChipData(devices::ChipDataHandle& handle) {
  // Lets clean-up code run even when the libraries were never bound.
  if (ChipData().releaseData == nullptr) return;
  ChipData().releaseData(devices::RecordDataHandle(devices::HandleRecord(handle)), &handle);
}

int32_t Win32DevicePort::SupportedWriterKinds(const Text& mcuName, int32_t kindMask) {
  // The library narrows the mask in place and its return value is not looked at, so a call that
  // leaves the mask alone yields the caller's full kindMask.
  int32_t mask = kindMask;
  ChipData().getSupportWriters(mcuName.c_str(), &mask);
  return mask;
}

std::vector<devices::WriterRecord> Win32DevicePort::Writers(int32_t kindMask) {
  // With a null buffer the export only counts; the second call fills that many records. Zero or a
  // negative count means no writers.
  const int32_t count = Writer().getWriterInformation(kindMask, nullptr);
  if (count <= 0) return {};
  // Zeroed records have an empty connection text, so one the library leaves unfilled reads as not
  // connected in WriterConnected.
  std::vector<devices::WriterRecord> writers(static_cast<size_t>(count), devices::WriterRecord{});
  Writer().getWriterInformation(kindMask, writers.data());
  return writers;
}

int32_t Win32DevicePort::UpdateFirmware(devices::WriterRecord& writer, int32_t kind, devices::ChipDataHandle& handle) {
  return Writer().updateFirmware(&writer, kind, &handle);
}

int32_t Win32DevicePort::ExecuteAction(devices::WriterRecord& writer, const char16_t* action,
                                       devices::ChipDataHandle& handle, int32_t download) {
  return Writer().executeWriterAction(&writer, action, &handle, download);
}

Text Win32DevicePort::TranslateMessage(const Text& message, const Text& language) {
  // Zeroed, so a library that writes nothing gives an empty text. The last element is kept for the
  // terminator, which leaves 999 characters at most.
  std::array<char16_t, kMessageCapacity> buffer{};
  Writer().getMessage(message.c_str(), language.c_str(), buffer.data(), kMessageCapacity);
  buffer.back() = 0;  // whatever the library wrote, the text ends inside the buffer
  return Text(buffer.data());
}

Text Win32DevicePort::FromDeviceText(const std::string& text) { return wnd::FromCodePage(text); }

std::string Win32DevicePort::ToDeviceText(const Text& text) { return wnd::ToCodePage(text); }

}  // namespace tesvar
