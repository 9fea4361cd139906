#pragma once
// Result codes of the simulated device libraries. Each library has its own
// range so that a code shown by the station tells which library refused.
#include <cstdint>

namespace sim {

namespace ordalis_code {
inline constexpr int32_t kBadArgument = 0x4101;    // a null pointer or an out-of-range value
inline constexpr int32_t kNotInitialised = 0x4102;    // also: convert or release before initialisation
inline constexpr int32_t kAccessDenied = 0x4103;   // access string differs from the world's
inline constexpr int32_t kWorldMissing = 0x4104;   // no world file beside the library
inline constexpr int32_t kWorldInvalid = 0x4105;   // a world value cannot be used
inline constexpr int32_t kUnknownMcu = 0x4106;
inline constexpr int32_t kBadHandle = 0x4107;      // state 0, unknown record or data handle
inline constexpr int32_t kHandleInUse = 0x4108;    // KPX_NewFile on a handle that still holds data
inline constexpr int32_t kBadMode = 0x4109;        // conversion mode other than 2 and 3
inline constexpr int32_t kNotSupported = 0x410A;   // exports the station never calls
}  // namespace ordalis_code

namespace brevant_code {
inline constexpr int32_t kBadArgument = 0x5201;
inline constexpr int32_t kNotInitialised = 0x5202;
inline constexpr int32_t kAccessDenied = 0x5203;
inline constexpr int32_t kWorldMissing = 0x5204;
inline constexpr int32_t kWorldInvalid = 0x5205;
inline constexpr int32_t kUnknownAction = 0x5206;
inline constexpr int32_t kBadHandle = 0x5207;       // chip data not held or not a chip-data record
inline constexpr int32_t kWriterNotAttached = 0x5208;
inline constexpr int32_t kWriterNotConnected = 0x5209;
inline constexpr int32_t kBadKind = 0x520A;         // firmware check for a kind the writer is not
inline constexpr int32_t kNoImage = 0x520B;         // smart programming before any download
inline constexpr int32_t kNoCount = 0x520C;         // writer records asked for without a count first
inline constexpr int32_t kBufferTooSmall = 0x520D;
inline constexpr int32_t kUnknownLanguage = 0x520E;
inline constexpr int32_t kNotSupported = 0x520F;
inline constexpr int32_t kModeMismatch = 0x5210;      // chip data converted for the other writer model
inline constexpr int32_t kFirmwareNotChecked = 0x5211;  // action without a passed, confirmed firmware check
inline constexpr int32_t kWriterInUse = 0x5212;         // another process holds the writer open
}  // namespace brevant_code

}  // namespace sim
