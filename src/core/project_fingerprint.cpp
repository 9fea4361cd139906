/*
 * Writes a project's values as text lines in a fixed order, hashes them through the caller's
 * digest and shortens the result to a few hexadecimal digits.
 */
#include "core/project_fingerprint.h"

#include "common/utf8_text.h"
#include "project/code_serial.h"

namespace tesvar::core {

namespace {
constexpr size_t kFingerprintDigits = 8;

void Line(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += '=';
  out += value;
  out += '\n';
}
}  // namespace

std::string FingerprintInput(const ProjectValues& values) {
  std::string input;
  // Names and order are part of the hashed bytes: changing either changes every fingerprint, and
  // older ones no longer compare.
  Line(input, "code", std::to_string(ParseFieldValue(values.code, values.codeFormat)));
  Line(input, "codeFormat", std::to_string(values.codeFormat));
  Line(input, "snFormat", std::to_string(values.snFormat));
  Line(input, "autoIncrement", values.autoIncrement ? "1" : "0");
  Line(input, "vesk", ToUtf8(values.veskPackage));
  Line(input, "vesk2", ToUtf8(values.vesk2Package));
  return input;
}

Text ProjectFingerprint(IDigest& digest, const ProjectValues& values) {
  std::vector<uint8_t> bytes;
  // Eight digits need four bytes; the loop below indexes bytes relying on this check.
  if (!digest.Sha256(FingerprintInput(values), bytes) || bytes.size() * 2 < kFingerprintDigits) return Text();
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  Text text;
  for (size_t i = 0; text.size() < kFingerprintDigits; ++i) {
    // High half first: 0xA3 becomes "a3".
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace tesvar::core
