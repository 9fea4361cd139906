#pragma once
// What every fuzz target shares: turning raw input into station text and
// stopping loudly when a promise of the code is broken.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/text.h"

// abort() so that libFuzzer keeps the input like any crash.
#define FUZZ_PROMISE(condition)                                                                   \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::fprintf(stderr, "broken promise: %s (%s:%d)\n", #condition, __FILE__, __LINE__);     \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)

namespace tesvar::fuzz {

// Lenient UTF-8, so that seeds and dictionaries stay readable text while any
// byte string still maps to some text: a well-formed sequence gives its code
// point (a surrogate pair above U+FFFF; an encoded surrogate stands for
// itself, so lone surrogates are reachable), every other byte the Latin-1
// character of its value.
inline Text DecodeText(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  size_t i = 0;
  auto cont = [&](size_t at) { return at < bytes.size() && (static_cast<uint8_t>(bytes[at]) & 0xC0) == 0x80; };
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    uint32_t cp = b;
    size_t length = 1;
    if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu);
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu) << 6) |
           (static_cast<uint8_t>(bytes[i + 2]) & 0x3Fu);
      length = cp >= 0x800 ? 3 : 1;
      if (length == 1) cp = b;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((b & 0x07u) << 18) | ((static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<uint8_t>(bytes[i + 2]) & 0x3Fu) << 6) | (static_cast<uint8_t>(bytes[i + 3]) & 0x3Fu);
      length = (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 1;
      if (length == 1) cp = b;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return out;
}

inline std::vector<std::string_view> SplitBytes(std::string_view bytes, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = bytes.find(separator, start);
    parts.push_back(bytes.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace tesvar::fuzz
