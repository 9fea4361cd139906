#pragma once
// A Setting.ini's bytes as the installer ships it: UTF-16LE with its mark.
#include <string>

#include "common/utf8_text.h"

namespace tesvar::testing {

inline std::string Utf16Le(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t u : FromUtf8(utf8)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

}  // namespace tesvar::testing
