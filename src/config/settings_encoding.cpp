/*
 * Turns the bytes of a settings file into 16-bit units and back. SplitSettingsBytes picks the
 * encoding from the mark, or from the content when there is none, and sets mark and odd tail byte
 * aside; JoinSettingsBytes puts the three together again. Outside UTF-16 a unit is one raw byte,
 * not a character, so text from elsewhere must pass through UnitsForEncoding before it is mixed
 * in, and ReadableText is the way to get characters out.
 */
#include "config/settings_encoding.h"

#include "common/utf8_text.h"

namespace tesvar {

namespace {

bool IsUtf16(SettingsEncoding e) {
  return e == SettingsEncoding::Utf16LittleEndian || e == SettingsEncoding::Utf16BigEndian;
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The leading bits give the sequence length: 0xE4 >> 4 is 14, so three bytes. Continuation
    // bytes (0x80 to 0xBF) and 0xF8 upwards get 0 and fail.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // 0xC0 and 0xC1 could only start two-byte forms of ASCII characters. The length test keeps the
    // loop below from reading past the end.
    if (length == 0 || (length == 2 && c < 0xC2) || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

SettingsBytes SplitSettingsBytes(std::string_view bytes) {
  SettingsBytes split;
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    split.encoding = bytes[0] == '\xFF' ? SettingsEncoding::Utf16LittleEndian : SettingsEncoding::Utf16BigEndian;
    split.mark = std::string(bytes.substr(0, 2));
    std::string_view body = bytes.substr(2);
    // For FF FE 41 00 42 the units hold 0x0041 and the tail keeps 42, so the pairwise loop below
    // never reads past the body.
    if (body.size() % 2 != 0) {
      split.tail = std::string(body.substr(body.size() - 1));
      body.remove_suffix(1);
    }
    const bool little = split.encoding == SettingsEncoding::Utf16LittleEndian;
    split.units.reserve(body.size() / 2);
    for (size_t i = 0; i < body.size(); i += 2) {
      const auto low = static_cast<unsigned char>(body[little ? i : i + 1]);
      const auto high = static_cast<unsigned char>(body[little ? i + 1 : i]);
      // Bytes 2D 4E in little-endian order and 4E 2D in big-endian order both give 0x4E2D.
      split.units += static_cast<char16_t>(low | (high << 8));
    }
    return split;
  }
  std::string_view body = bytes;
  if (starts("\xEF\xBB\xBF")) {
    split.mark = "\xEF\xBB\xBF";
    body.remove_prefix(3);
    split.encoding = SettingsEncoding::Utf8WithMark;
  } else {
    bool ascii = true;
    for (const char c : body) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    split.encoding = ascii ? SettingsEncoding::Ascii
                     : IsValidUtf8(body) ? SettingsEncoding::Utf8WithoutMark
                                         : SettingsEncoding::EightBit;
  }
  split.units.reserve(body.size());
  // Going through unsigned char keeps byte 0xC3 as 0x00C3; a signed char would widen to 0xFFC3.
  for (const char c : body) split.units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return split;
}

std::string JoinSettingsBytes(const SettingsBytes& layout, TextView units) {
  std::string bytes = layout.mark;
  if (IsUtf16(layout.encoding)) {
    const bool little = layout.encoding == SettingsEncoding::Utf16LittleEndian;
    bytes.reserve(bytes.size() + units.size() * 2 + layout.tail.size());
    for (const char16_t u : units) {
      const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
      bytes += little ? low : high;
      bytes += little ? high : low;
    }
  } else {
    bytes.reserve(bytes.size() + units.size());
    // Keeps only the low byte, which loses nothing as long as the units came from
    // SplitSettingsBytes or UnitsForEncoding.
    for (const char16_t u : units) bytes += static_cast<char>(u & 0xFF);
  }
  return bytes + layout.tail;
}

Text UnitsForEncoding(SettingsEncoding encoding, TextView text) {
  if (IsUtf16(encoding)) return Text(text);
  Text units;
  // U+00E9 becomes the two units 0x00C3 and 0x00A9, its UTF-8 bytes.
  for (const char c : ToUtf8(text)) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return units;
}

Text ReadableText(const SettingsBytes& bytes) {
  if (IsUtf16(bytes.encoding)) return bytes.units;
  std::string raw;
  raw.reserve(bytes.units.size());
  for (const char16_t u : bytes.units) raw += static_cast<char>(u & 0xFF);
  return FromUtf8(raw);
}

}  // namespace tesvar
