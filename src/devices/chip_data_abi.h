#pragma once
// The chip-data library (Ordalis.dll): its exports and the records the station
// reads and writes. Offsets are the maker's 32-bit layout; in 64-bit builds
// the pointer fields widen and only the fields named below move.
#include "devices/device_abi.h"

namespace tesvar::devices {

// ChipDataHandle: state (0 none, 1 data held), record pointer, one word the
// station never reads.
namespace chip_handle {
inline constexpr size_t kState = 0;
inline constexpr size_t kRecord = 4;
inline constexpr size_t kReserved = kRecord + kPointerSize;
inline constexpr size_t kSize = kReserved + 4;
}  // namespace chip_handle

struct ChipDataHandle {
  alignas(8) unsigned char bytes[chip_handle::kSize];
};

// ChipDataRecord, owned by the library. In 64-bit builds the options-area
// pointer at 4 runs to byte 11, so the library's data handle moves to 12.
namespace chip_record {
inline constexpr size_t kOptionsArea = 4;
inline constexpr size_t kDataHandle = kOptionsArea + kPointerSize;
inline constexpr size_t kVoiceText = 4104;
inline constexpr size_t kVoiceTextSize = 1000;
inline constexpr size_t kIdentificationCode0 = 6104;   // code bits 0..31, address 0x7F0
inline constexpr size_t kIdentificationCode1 = 23024;  // code bits 32..63, address 0x7F4
inline constexpr size_t kIdentificationSerial = 39944; // serial bits 0..31, address 0x7F8
inline constexpr size_t kConversionMode = 56872;
inline constexpr size_t kFirmwareBlock = 56876;        // pointer to FirmwareSettingsBlock
inline constexpr size_t kPackageText = 61880;          // NUL-terminated, comma/blank separated
// Where the station stops reading the package text if the library left no NUL.
inline constexpr size_t kPackageTextSize = 4096;
inline constexpr size_t kMinimumSize = kPackageText + kPackageTextSize;
}  // namespace chip_record

// The voice options entry inside the options area.
namespace options_entry {
inline constexpr size_t kEntryOffset = 2036;  // within the options area
inline constexpr size_t kName = 0;            // UTF-16, NUL-terminated
inline constexpr size_t kNameChars = 16;
inline constexpr size_t kType = 32;           // 16-bit
inline constexpr size_t kFlag0 = 48;
inline constexpr size_t kFlag1 = 64;
inline constexpr size_t kFlag2 = 76;
inline constexpr size_t kMinimumAreaSize = kEntryOffset + 80;
}  // namespace options_entry

// IdentificationEntry, three of them in the record.
namespace identification_entry {
inline constexpr size_t kKind = 0;
inline constexpr size_t kOne = 4;
inline constexpr size_t kAddress = 8;  // 3 bytes, little-endian
inline constexpr size_t kMarkA = 11;   // 0x20
inline constexpr size_t kMarkB = 12;   // 0x33
inline constexpr size_t kOneAgain = 16;
inline constexpr size_t kValue = 20;
inline constexpr size_t kFlag = 24;    // serial entry only
inline constexpr size_t kSize = 25;
}  // namespace identification_entry

// FirmwareSettingsBlock; package and label start one byte later in mode 3.
namespace firmware_block {
inline constexpr size_t kBuzzer = 0;
inline constexpr size_t kCheckFlag = 28;
inline constexpr size_t kPackageMode2 = 32;
inline constexpr size_t kPackageMode3 = 33;
inline constexpr size_t kPackageSize = 1000;
inline constexpr size_t kLabelMode2 = 1032;
inline constexpr size_t kLabelMode3 = 1033;
inline constexpr size_t kLabelSize = 4;
inline constexpr size_t kMinimumSize = kLabelMode3 + kLabelSize;
}  // namespace firmware_block

inline constexpr int32_t kConversionModeFirstWriter = 2;   // writer kinds 1 and 8
inline constexpr int32_t kConversionModeSecondWriter = 3;  // writer kind 512

inline int32_t HandleState(const ChipDataHandle& h) { return ReadI32(h.bytes, chip_handle::kState); }
inline unsigned char* HandleRecord(const ChipDataHandle& h) {
  return static_cast<unsigned char*>(ReadPtr(h.bytes, chip_handle::kRecord));
}
inline void ZeroHandle(ChipDataHandle& h) { std::memset(h.bytes, 0, sizeof h.bytes); }
inline int32_t RecordDataHandle(const void* record) { return ReadI32(record, chip_record::kDataHandle); }
inline unsigned char* RecordOptionsArea(const void* record) {
  return static_cast<unsigned char*>(ReadPtr(record, chip_record::kOptionsArea));
}
inline unsigned char* RecordFirmwareBlock(const void* record) {
  return static_cast<unsigned char*>(ReadPtr(record, chip_record::kFirmwareBlock));
}

using KPX_InitialOrdalis_t = int32_t(TESVAR_DEVCALL*)(const char16_t* accessString, int32_t initValue);
using KPX_NewFile_t = int32_t(TESVAR_DEVCALL*)(int32_t* preset, const char16_t* mcuName, ChipDataHandle* handle);
using KPX_GetSupportWriters_t = int32_t(TESVAR_DEVCALL*)(const char16_t* mcuName, int32_t* kindMask);
using KPX_UpdateCoverData_t = int32_t(TESVAR_DEVCALL*)(int32_t dataHandle, ChipDataHandle* handle);
using KPX_ReleaseData_t = int32_t(TESVAR_DEVCALL*)(int32_t dataHandle, ChipDataHandle* handle);
// Bound so that an incomplete library is refused, never called.
using KPX_GetMCU_Count_t = int32_t(TESVAR_DEVCALL*)(int32_t* count);
using KPX_GetMCU_Name_t = int32_t(TESVAR_DEVCALL*)(int32_t index, char16_t* name, int32_t capacity);
using KPX_LoadFile_t = int32_t(TESVAR_DEVCALL*)(const char16_t* path, ChipDataHandle* handle);
using KPX_SaveFile_t = int32_t(TESVAR_DEVCALL*)(const char16_t* path, ChipDataHandle* handle);
using KPX_CovertData_t = int32_t(TESVAR_DEVCALL*)(int32_t dataHandle, ChipDataHandle* handle);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(chip_handle::kState == 0 && chip_handle::kRecord == 4 && chip_handle::kReserved == 8);
static_assert(chip_handle::kSize == 12);
static_assert(chip_record::kOptionsArea == 4 && chip_record::kDataHandle == 8);
static_assert(chip_record::kVoiceText == 4104 && chip_record::kIdentificationCode0 == 6104);
static_assert(chip_record::kIdentificationCode1 == 23024 && chip_record::kIdentificationSerial == 39944);
static_assert(chip_record::kConversionMode == 56872 && chip_record::kFirmwareBlock == 56876);
static_assert(chip_record::kPackageText == 61880);
static_assert(kPointerSize == 4);
#else
static_assert(chip_record::kDataHandle == chip_record::kOptionsArea + sizeof(void*));
static_assert(chip_record::kFirmwareBlock + sizeof(void*) <= chip_record::kPackageText);
#endif

}  // namespace tesvar::devices
