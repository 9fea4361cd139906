#pragma once
// What the simulated chip-data library keeps in its records beyond the fields
// the station uses. The programmer-control stand-in reads these to tell a
// chip-data record from anything else and to report conversions.
#include "devices/chip_data_abi.h"

namespace sim::record {

inline constexpr size_t kMagic = 0;             // int32, before the options-area pointer
inline constexpr int32_t kMagicValue = 0x44434E51;  // "QNCD"
inline constexpr size_t kConversionCount = 16;  // int32, after the data handle in both builds
inline constexpr size_t kRecordSize = tesvar::devices::chip_record::kMinimumSize;
inline constexpr size_t kOptionsAreaSize = 4096;
inline constexpr size_t kFirmwareBlockSize = 2048;

static_assert(kConversionCount >= tesvar::devices::chip_record::kDataHandle + 4);
static_assert(kOptionsAreaSize >= tesvar::devices::options_entry::kMinimumAreaSize);
static_assert(kFirmwareBlockSize >= tesvar::devices::firmware_block::kMinimumSize);

}  // namespace sim::record
