// The run preparation's writes into the chip data: firmware-settings block,
// identification entries and voice text, for any package name, code, serial
// number, writer kind and options entry, against buffers of exactly the
// records' sizes. A write may change only the bytes of the fields it owns.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "actions/run_preparation.h"
#include "devices/chip_data_abi.h"
#include "devices/writer_abi.h"
#include "fuzz_support.h"

namespace tesvar {
namespace {

namespace dev = devices;
namespace rec = devices::chip_record;
namespace fw = devices::firmware_block;
namespace id = devices::identification_entry;
namespace opt = devices::options_entry;

using Bytes = std::vector<unsigned char>;

struct Range {
  size_t at;
  size_t size;
};

std::vector<Range> EntryFields(size_t entry, bool serial) {
  std::vector<Range> fields{{entry + id::kKind, 4},  {entry + id::kOne, 4},      {entry + id::kAddress, 3},
                            {entry + id::kMarkA, 1}, {entry + id::kMarkB, 1},    {entry + id::kOneAgain, 4},
                            {entry + id::kValue, 4}};
  if (serial) fields.push_back({entry + id::kFlag, 1});
  return fields;
}

// Equal outside the owned ranges.
bool SameOutside(const Bytes& before, const Bytes& after, const std::vector<Range>& owned) {
  Bytes a = before;
  Bytes b = after;
  for (const Range& r : owned) {
    std::fill_n(a.begin() + static_cast<std::ptrdiff_t>(r.at), r.size, 0);
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(r.at), r.size, 0);
  }
  return a == b;
}

void CheckEntry(const Bytes& record, size_t entry, uint32_t address, uint32_t value, int32_t kind) {
  FUZZ_PROMISE(dev::ReadI32(record.data(), entry + id::kKind) == kind);
  FUZZ_PROMISE(dev::ReadI32(record.data(), entry + id::kOne) == 1 && dev::ReadI32(record.data(), entry + id::kOneAgain) == 1);
  FUZZ_PROMISE(record[entry + id::kAddress] == (address & 0xFF) && record[entry + id::kAddress + 1] == (address >> 8) &&
               record[entry + id::kAddress + 2] == 0);
  FUZZ_PROMISE(record[entry + id::kMarkA] == 0x20 && record[entry + id::kMarkB] == 0x33);
  FUZZ_PROMISE(dev::ReadU32(record.data(), entry + id::kValue) == value);
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider provider(data, size);
  const auto writerKind = provider.ConsumeIntegral<int32_t>();
  const auto choice = provider.ConsumeIntegral<uint8_t>();
  const auto buzzer = provider.ConsumeIntegral<uint8_t>();
  const auto code = provider.ConsumeIntegral<uint64_t>();
  const auto serial = provider.ConsumeIntegral<uint64_t>();
  const auto optionType = provider.ConsumeIntegral<uint16_t>();
  const auto flags = provider.ConsumeIntegral<uint8_t>();
  const auto fill = provider.ConsumeIntegral<uint8_t>();
  const std::string optionName = provider.ConsumeRandomLengthString(40);
  const std::string package = provider.ConsumeRemainingBytesAsString();
  const bool autoIncrement = choice & 1;
  const bool withOptions = choice & 2;

  // The station picks the mode from the writer's kind; any other int32 in
  // the record's mode field lays the block out as mode 2.
  const int32_t mode = (choice & 4) ? writerKind
                                    : (writerKind == dev::kWriterKindSecond ? dev::kConversionModeSecondWriter
                                                                            : dev::kConversionModeFirstWriter);

  // Buffers of exactly the sizes the station may rely on, so that a write
  // past a field's end lands outside and the sanitizer sees it.
  Bytes block(fw::kMinimumSize, fill);
  Bytes options(opt::kMinimumAreaSize, static_cast<unsigned char>(fill ^ 0x5A));
  Bytes record(rec::kMinimumSize, static_cast<unsigned char>(fill ^ 0xA5));
  unsigned char* entry = options.data() + opt::kEntryOffset;
  std::fill_n(entry, opt::kNameChars * 2, 0);
  for (size_t i = 0; i < optionName.size() / 2 && i < opt::kNameChars; ++i) {
    dev::WriteU16(entry, opt::kName + 2 * i,
                  static_cast<uint16_t>(static_cast<uint8_t>(optionName[2 * i]) | (static_cast<uint8_t>(optionName[2 * i + 1]) << 8)));
  }
  dev::WriteU16(entry, opt::kType, optionType);
  dev::WriteI32(entry, opt::kFlag0, flags & 1);
  dev::WriteI32(entry, opt::kFlag1, (flags >> 1) & 1);
  dev::WriteI32(entry, opt::kFlag2, flags & 4 ? -1 : 0);
  dev::WritePtr(record.data(), rec::kOptionsArea, withOptions ? options.data() : nullptr);
  dev::WritePtr(record.data(), rec::kFirmwareBlock, block.data());
  dev::WriteI32(record.data(), rec::kConversionMode, mode);

  // Firmware block: package, label, buzzer and check flag, or nothing at all.
  const Bytes blockBefore = block;
  const bool second = mode == dev::kConversionModeSecondWriter;
  const size_t packageAt = second ? fw::kPackageMode3 : fw::kPackageMode2;
  const size_t labelAt = second ? fw::kLabelMode3 : fw::kLabelMode2;
  const bool filled = FillFirmwareBlock(block.data(), mode, package, buzzer);
  FUZZ_PROMISE(filled == (package.size() < fw::kPackageSize));
  if (!filled) {
    FUZZ_PROMISE(block == blockBefore);
  } else {
    FUZZ_PROMISE(SameOutside(blockBefore, block,
                             {{packageAt, fw::kPackageSize}, {labelAt, fw::kLabelSize}, {fw::kBuzzer, 1}, {fw::kCheckFlag, 4}}));
    FUZZ_PROMISE(std::memcmp(block.data() + packageAt, package.data(), package.size()) == 0);
    FUZZ_PROMISE(block[packageAt + package.size()] == 0);
    FUZZ_PROMISE(std::memcmp(block.data() + labelAt, second ? "100" : "332", 4) == 0);
    FUZZ_PROMISE(block[fw::kBuzzer] == buzzer && dev::ReadI32(block.data(), fw::kCheckFlag) == 1);
  }
  const Bytes blockChecked = block;
  SetFirmwareCheckFlag(block.data(), 0);
  FUZZ_PROMISE(SameOutside(blockChecked, block, {{fw::kCheckFlag, 4}}) && dev::ReadI32(block.data(), fw::kCheckFlag) == 0);

  // Voice text: only its field, and only when the options entry allows it;
  // the options area is only read.
  const Bytes recordBefore = record;
  const Bytes optionsBefore = options;
  PatchVoiceSetting(record.data());
  FUZZ_PROMISE(options == optionsBefore);
  FUZZ_PROMISE(SameOutside(recordBefore, record, {{rec::kVoiceText, rec::kVoiceTextSize}}));
  const bool voiceChanged = !std::equal(record.begin() + rec::kVoiceText, record.begin() + rec::kVoiceText + rec::kVoiceTextSize,
                                        recordBefore.begin() + rec::kVoiceText);
  Text name;
  for (size_t i = 0; i < opt::kNameChars && dev::ReadU16(entry, opt::kName + 2 * i) != 0; ++i) {
    name.push_back(dev::ReadU16(entry, opt::kName + 2 * i));
  }
  const bool voiceAllowed = withOptions && (optionType == 1 || optionType == 2) && !EqualsNoCase(name, u"VOICE");
  FUZZ_PROMISE(voiceAllowed || !voiceChanged);
  if (voiceAllowed) {
    const std::string voice = VoiceSettingText(flags & 1, flags & 2, flags & 4);
    FUZZ_PROMISE(std::memcmp(record.data() + rec::kVoiceText, voice.c_str(), voice.size() + 1) == 0);
  }

  // Identification entries: the fixed bytes, the values and the kinds; the
  // gap bytes inside each entry stay as they were.
  const Bytes recordPatched = record;
  PatchIdentificationEntries(record.data(), code, serial, autoIncrement);
  std::vector<Range> owned = EntryFields(rec::kIdentificationCode0, false);
  for (const Range& r : EntryFields(rec::kIdentificationCode1, false)) owned.push_back(r);
  for (const Range& r : EntryFields(rec::kIdentificationSerial, true)) owned.push_back(r);
  FUZZ_PROMISE(SameOutside(recordPatched, record, owned));
  CheckEntry(record, rec::kIdentificationCode0, 0x7F0, static_cast<uint32_t>(code), 6);
  CheckEntry(record, rec::kIdentificationCode1, 0x7F4, static_cast<uint32_t>(code >> 32), 6);
  CheckEntry(record, rec::kIdentificationSerial, 0x7F8, static_cast<uint32_t>(serial), autoIncrement ? 4 : 6);
  FUZZ_PROMISE(record[rec::kIdentificationSerial + id::kFlag] == (autoIncrement ? 1 : 0));
  return 0;
}
