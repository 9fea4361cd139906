/*
 * Turns the digits of an entry field into a number and back. The range check, the format change
 * and the serial step are all built from that pair: parse in one format, adjust the value, print
 * it in the same or another format. Nothing is kept between calls, and text without digits counts
 * as 0 instead of failing.
 */
#include "project/code_serial.h"

namespace tesvar {
namespace {

// Letters count only in hexadecimal, so a decimal parse of 12A stops at the A and gives 12.
std::optional<uint32_t> DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return static_cast<uint32_t>(c - u'0');
  if (!hex) return std::nullopt;
  if (c >= u'A' && c <= u'F') return static_cast<uint32_t>(c - u'A' + 10);
  if (c >= u'a' && c <= u'f') return static_cast<uint32_t>(c - u'a' + 10);
  return std::nullopt;
}

// Zeros alone become the empty text, so 0, 000 and an empty field compare equal in
// NormalisedFieldText.
TextView WithoutLeadingZeros(TextView text) {
  const size_t first = text.find_first_not_of(u'0');
  return first == TextView::npos ? TextView() : text.substr(first);
}

// Each mask has room for the largest value in range: 16 hexadecimal or 20 decimal digits for the
// code, 7 or 9 for the serial number.
constexpr FieldMask kCodeHex{u"HHHHHHHHHHHHHHHH", u"________________", u"IDS_MANU_RANGE_HEX_TIPS"};
constexpr FieldMask kCodeDecimal{u"DDDDDDDDDDDDDDDDDDDD", u"____________________", u"IDS_MANU_RANGE_DEC_TIPS"};
constexpr FieldMask kSerialHex{u"HHHHHHH", u"_______", u"IDS_SN_RANGE_HEX_TIPS"};
constexpr FieldMask kSerialDecimal{u"DDDDDDDDD", u"_________", u"IDS_SN_RANGE_DEC_TIPS"};

}  // namespace

uint64_t ParseFieldValue(TextView text, int32_t format) {
  const bool hex = IsHexFormat(format);
  const uint64_t base = hex ? 16 : 10;
  uint64_t value = 0;
  for (char16_t c : text) {
    const auto digit = DigitValue(c, hex);
    if (!digit) break;
    value = value * base + *digit;
  }
  return value;
}

Text PrintFieldValue(uint64_t value, int32_t format) {
  if (!IsHexFormat(format)) return DecimalText(value);
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  Text out;
  // The body runs once even for 0, which therefore prints as one digit and not as empty text.
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

std::optional<Text> NormalisedFieldText(IdField field, TextView text, int32_t format) {
  const Text upper = ToUpperAscii(text);
  const uint64_t value = ParseFieldValue(upper, format);
  const Text printed = PrintFieldValue(value, format);
  // The value alone cannot show an overflow: decimal 18446744073709551616 wraps to 0, which is in
  // range, but 0 does not match the typed text.
  const bool printsBack = EqualsNoCase(WithoutLeadingZeros(printed), WithoutLeadingZeros(upper));
  if (printsBack && value <= MaxFieldValue(field)) return std::nullopt;
  return PrintFieldValue(MaxFieldValue(field), format);
}

Text ConvertedFieldText(IdField field, TextView text, int32_t oldFormat, int32_t newFormat) {
  if (text.empty()) return Text();
  uint64_t value = ParseFieldValue(text, oldFormat);
  // Cut before printing: a decimal serial of 4294967297 becomes 1.
  if (field == IdField::Serial) value = static_cast<uint32_t>(value);
  return PrintFieldValue(value, newFormat);
}

const FieldMask& FieldMaskOf(IdField field, int32_t format) {
  if (field == IdField::Code) return IsHexFormat(format) ? kCodeHex : kCodeDecimal;
  return IsHexFormat(format) ? kSerialHex : kSerialDecimal;
}

Text RandomManufacturerCode(int32_t format, const std::function<int()>& nextRandom) {
  uint64_t value = 0;
  for (int byte = 0; byte < 8; ++byte) {
    // Widened to 64 bits before the shift, because the upper four bytes shift by 32 and more.
    value |= static_cast<uint64_t>(static_cast<unsigned>(nextRandom()) & 0xFFu) << (8 * byte);
  }
  return PrintFieldValue(value, format);
}

uint64_t SerialSuccessor(uint64_t value) {
  const uint64_t next = value + 1;
  return next > kMaxSerialNumber ? 0 : next;
}

Text SerialTextAfterSuccess(TextView text, int32_t format, bool autoIncrement) {
  const uint64_t value = ParseFieldValue(text, format);
  // The text can change even without a step: hexadecimal 00ab comes back as AB.
  return PrintFieldValue(autoIncrement ? SerialSuccessor(value) : value, format);
}

}  // namespace tesvar
