#pragma once
// The cipher library (Olvo.dll): its exports, as the station calls them for
// each encryption or decryption of a project file.
#include "devices/device_abi.h"

namespace tesvar::devices {

inline constexpr int32_t kCipherInitValue = 256;  // the fixed second argument of Init
inline constexpr int32_t kCipherDecrypt = 0;
inline constexpr int32_t kCipherEncrypt = 1;

// Takes the input text and the direction; returns the size in bytes of the
// output buffer the next DoAes or DeAes fills, 0 on failure.
using Olvo_Init_t = int32_t(TESVAR_DEVCALL*)(const char16_t* input, int32_t value, int32_t direction);
// Key of 16 characters and the caller's zeroed buffer of Init's size; non-zero
// on success, the buffer then holding a NUL-terminated 8-bit text.
using Olvo_DoAes_t = int32_t(TESVAR_DEVCALL*)(const char16_t* key, char* output);
using Olvo_DeAes_t = int32_t(TESVAR_DEVCALL*)(const char16_t* key, char* output);

}  // namespace tesvar::devices
