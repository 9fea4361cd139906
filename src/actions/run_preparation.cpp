/*
 * Writes a job's settings into the chip-data record: package, label and buzzer into the firmware
 * block, code and serial into three identification entries, and a voice text worked out from the
 * options entry. The functions change the caller's memory in place and keep no state of their own.
 */
#include "actions/run_preparation.h"

#include "common/text.h"
#include "devices/chip_data_abi.h"

namespace tesvar {

namespace dev = devices;
namespace fw = devices::firmware_block;
namespace id = devices::identification_entry;
namespace opt = devices::options_entry;

bool FillFirmwareBlock(unsigned char* block, int32_t conversionMode, const std::string& package,
                       uint8_t buzzerIndex) {
  // Each mode has its own package and label fields. Any mode other than the second writer's uses
  // the mode 2 fields.
  const bool second = conversionMode == dev::kConversionModeSecondWriter;
  const size_t packageAt = second ? fw::kPackageMode3 : fw::kPackageMode2;
  const size_t labelAt = second ? fw::kLabelMode3 : fw::kLabelMode2;
  // The extra 1 keeps room for a terminating zero. Checking before the first write leaves the
  // block untouched when the result is false.
  if (package.size() + 1 > fw::kPackageSize) return false;
  dev::WriteFixedText(block, packageAt, fw::kPackageSize, package.data(), package.size());
  dev::WriteFixedText(block, labelAt, fw::kLabelSize, second ? "100" : "332", 3);
  dev::WriteU8(block, fw::kBuzzer, buzzerIndex);
  SetFirmwareCheckFlag(block, 1);
  return true;
}

void SetFirmwareCheckFlag(unsigned char* block, int32_t value) { dev::WriteI32(block, fw::kCheckFlag, value); }

namespace {
void WriteEntry(unsigned char* entry, uint32_t address, uint32_t value, int32_t kind) {
  dev::WriteI32(entry, id::kKind, kind);
  dev::WriteI32(entry, id::kOne, 1);
  // The address is stored in three bytes, lowest first: 0x7F4 becomes F4 07 00.
  dev::WriteU8(entry, id::kAddress, static_cast<uint8_t>(address & 0xFF));
  dev::WriteU8(entry, id::kAddress + 1, static_cast<uint8_t>((address >> 8) & 0xFF));
  dev::WriteU8(entry, id::kAddress + 2, static_cast<uint8_t>((address >> 16) & 0xFF));
  dev::WriteU8(entry, id::kMarkA, 0x20);
  dev::WriteU8(entry, id::kMarkB, 0x33);
  dev::WriteI32(entry, id::kOneAgain, 1);
  dev::WriteU32(entry, id::kValue, value);
}
}  // namespace

void PatchIdentificationEntries(unsigned char* record, uint64_t code, uint64_t serial, bool autoIncrement) {
  namespace rec = devices::chip_record;
  // The code is split into 32-bit halves, low half first: 0x0123456789ABCDEF gives 0x89ABCDEF here
  // and 0x01234567 in the next entry.
  WriteEntry(record + rec::kIdentificationCode0, 0x7F0, static_cast<uint32_t>(code), 6);
  WriteEntry(record + rec::kIdentificationCode1, 0x7F4, static_cast<uint32_t>(code >> 32), 6);
  unsigned char* serialEntry = record + rec::kIdentificationSerial;
  // Auto-increment shows in two places, kind 4 instead of 6 and the flag byte set to 1, and these
  // must stay in step.
  WriteEntry(serialEntry, 0x7F8, static_cast<uint32_t>(serial), autoIncrement ? 4 : 6);
  dev::WriteU8(serialEntry, id::kFlag, autoIncrement ? 1 : 0);
}

// A flag that is off leaves its part empty but keeps the commas: true, false, true gives
// "0,-1,-1,,2,-1,-1", and all false gives ",,".
std::string VoiceSettingText(bool flag0, bool flag1, bool flag2) {
  auto part = [](bool on, int n) { return on ? std::to_string(n) + ",-1,-1" : std::string(); };
  return part(flag0, 0) + "," + part(flag1, 1) + "," + part(flag2, 2);
}

void PatchVoiceSetting(unsigned char* record) {
  namespace rec = devices::chip_record;
  const unsigned char* area = dev::RecordOptionsArea(record);
  if (area == nullptr) return;
  const unsigned char* entry = area + opt::kEntryOffset;
  Text name;
  // The bound ends a name that fills its field without a terminating zero.
  for (size_t i = 0; i < opt::kNameChars; ++i) {
    const char16_t c = dev::ReadU16(entry, opt::kName + 2 * i);
    if (c == 0) break;
    name.push_back(c);
  }
  const uint16_t type = dev::ReadU16(entry, opt::kType);
  // An entry named VOICE in any case, or of a type other than 1 and 2, leaves the record's voice
  // text as it was.
  if (EqualsNoCase(name, u"VOICE") || (type != 1 && type != 2)) return;
  const std::string voice = VoiceSettingText(dev::ReadI32(entry, opt::kFlag0) != 0,
                                             dev::ReadI32(entry, opt::kFlag1) != 0,
                                             dev::ReadI32(entry, opt::kFlag2) != 0);
  dev::WriteFixedText(record, rec::kVoiceText, rec::kVoiceTextSize, voice.data(), voice.size());
}

}  // namespace tesvar
