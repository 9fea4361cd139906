#pragma once
// The programmer-control library (Brevant.dll): its exports, the writer
// record and the writer kinds.
#include "devices/chip_data_abi.h"

namespace tesvar::devices {

namespace writer_record {
inline constexpr size_t kName = 0;          // NUL-terminated 8-bit text
inline constexpr size_t kNameSize = 1000;
inline constexpr size_t kConnection = 1000; // NUL-terminated 8-bit text, empty: not connected
inline constexpr size_t kConnectionSize = 2000;
inline constexpr size_t kKind = 3000;       // int32
inline constexpr size_t kIdentity = 3020;   // 20 bytes
inline constexpr size_t kIdentitySize = 20;
inline constexpr size_t kSize = 3040;
}  // namespace writer_record

struct WriterRecord {
  alignas(8) unsigned char bytes[writer_record::kSize];
};
static_assert(sizeof(WriterRecord) == writer_record::kSize);

inline constexpr int32_t kWriterKindFirst = 1;
inline constexpr int32_t kWriterKindFirstAlt = 8;
inline constexpr int32_t kWriterKindSecond = 512;
inline constexpr int32_t kWriterKindMask = 513;  // kinds 1 and 512
inline constexpr int32_t kChipDataInitValue = 3;

inline constexpr int32_t kFirmwareAskOperator = 0x12014;

inline int32_t WriterKind(const WriterRecord& r) { return ReadI32(r.bytes, writer_record::kKind); }
inline bool WriterConnected(const WriterRecord& r) { return r.bytes[writer_record::kConnection] != 0; }

// Window and instance handles cross this ABI as opaque pointers so that the
// header stays free of <windows.h>.
using ZVQ_InitialBrevant_t = int32_t(TESVAR_DEVCALL*)(void* window, void* instance, const char16_t* accessString,
                                                      int32_t kindMask);
using ZVQ_GetWriterInformation_t = int32_t(TESVAR_DEVCALL*)(int32_t kindMask, WriterRecord* records);
using ZVQ_UpdateFirmware_t = int32_t(TESVAR_DEVCALL*)(WriterRecord* writer, int32_t kind, ChipDataHandle* handle);
using ZVQ_ExecuteWriterAction_t = int32_t(TESVAR_DEVCALL*)(WriterRecord* writer, const char16_t* action,
                                                           ChipDataHandle* handle, int32_t download);
using ZVQ_GetMessage_t = int32_t(TESVAR_DEVCALL*)(const char16_t* message, const char16_t* language, char16_t* buffer,
                                                  int32_t capacity);
// Bound so that an incomplete library is refused, never called.
using ZVQ_UpdateFirmwareEx_t = int32_t(TESVAR_DEVCALL*)(WriterRecord* writer, int32_t kind, ChipDataHandle* handle,
                                                        int32_t options);

}  // namespace tesvar::devices
