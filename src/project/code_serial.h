#pragma once
// Values of the manufacturer code and the serial number as the two entry
// fields hold them. The field text is the value's only home, so every rule
// here maps texts to texts; the production core writes the results back
// through its field rule.
#include <cstdint>
#include <functional>
#include <optional>

#include "common/text.h"

namespace tesvar {

enum class IdField { Code, Serial };

// Format index of a field: 0 is hexadecimal, every other index decimal.
inline constexpr int32_t kHexFormat = 0;
inline constexpr int32_t kDecimalFormat = 1;
inline constexpr bool IsHexFormat(int32_t format) { return format == kHexFormat; }

inline constexpr uint64_t kMaxManufacturerCode = UINT64_MAX;
inline constexpr uint64_t kMaxSerialNumber = 0x0FFFFFFF;
inline constexpr uint64_t MaxFieldValue(IdField field) {
  return field == IdField::Code ? kMaxManufacturerCode : kMaxSerialNumber;
}

// Digits from the start of the text up to the first character that is not a
// digit of the format (hexadecimal in either case); no digit gives 0. The
// accumulation wraps modulo 2^64, so a too-long number does not print back to
// its own text and normalisation replaces it.
uint64_t ParseFieldValue(TextView text, int32_t format);

// Upper-case hexadecimal or decimal digits, no prefix or leading zeros.
Text PrintFieldValue(uint64_t value, int32_t format);

// The replacement for a field's text when it is out of range (the largest
// value printed in the format), or nothing when the text stays exactly as
// typed: leading zeros, lower-case digits and the empty text are kept.
std::optional<Text> NormalisedFieldText(IdField field, TextView text, int32_t format);

// The text of a field after its format changed: the code keeps all 64 bits,
// the serial number its low 32 bits; the empty text stays empty. The result
// may not fit the new mask (decimal serial 999999999 gives 3B9AC9FF); the
// core's field rule then refuses it and the old text stays.
Text ConvertedFieldText(IdField field, TextView text, int32_t oldFormat, int32_t newFormat);

struct FieldMask {
  TextView mask;
  TextView inputTemplate;
  TextView tipKey;
};

// Mask, input template and range-tip text key of a field in a format.
const FieldMask& FieldMaskOf(IdField field, int32_t format);

// Eight draws of the generator; the low byte of the first draw is the least
// significant byte of the code, that of the eighth the most significant.
Text RandomManufacturerCode(int32_t format, const std::function<int()>& nextRandom);

// v + 1, and 0 once that reaches 2^28. For a serial in range this is the
// plain successor (268435455 steps to 0); a parsed text above the range or at
// 2^64 - 1 steps to 0 as well.
uint64_t SerialSuccessor(uint64_t value);

// The serial field's text after a successful run: parsed, stepped when
// auto-increment is on, and always printed back in canonical form.
Text SerialTextAfterSuccess(TextView text, int32_t format, bool autoIncrement);

}  // namespace tesvar
