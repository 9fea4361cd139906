/*
 * Converts a run's result, code, error number and identity bytes to text, and reads a code's text
 * back. The functions keep no state and share only the two digit tables.
 */
#include "records/record.h"

namespace tesvar::records {
namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

}  // namespace

std::string_view ResultName(RunResult result) {
  switch (result) {
    case RunResult::Ok: return "ok";
    case RunResult::Failed: return "failed";
    case RunResult::Unknown: break;
  }
  return "unknown";
}

std::string CodeText(uint64_t code) {
  std::string text(16, '0');
  // Filled from the last digit back, so 0x1A2 gives "00000000000001A2"; at this fixed width, byte
  // order of the texts equals numeric order.
  for (size_t i = 16; i-- > 0; code >>= 4) text[i] = kUpperDigits[code & 0xF];
  return text;
}

std::optional<uint64_t> ParseCodeText(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t code = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // Lower-case digits are refused too, so each code has exactly one accepted text.
      return std::nullopt;
    }
    code = (code << 4) | static_cast<uint64_t>(digit);
  }
  return code;
}

std::string ErrorText(uint32_t error) {
  std::string text;
  // The body runs once even for 0, which gives "0" instead of an empty text.
  do {
    text.insert(text.begin(), kLowerDigits[error & 0xF]);
    error >>= 4;
  } while (error != 0);
  return text;
}

std::string IdentityText(std::span<const unsigned char> identity) {
  std::string text;
  text.reserve(identity.size() * 2);
  for (unsigned char b : identity) {
    text.push_back(kUpperDigits[b >> 4]);
    text.push_back(kUpperDigits[b & 0xF]);
  }
  return text;
}

}  // namespace tesvar::records
