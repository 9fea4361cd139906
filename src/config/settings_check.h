#pragma once
// What a support engineer looks for in a Setting.ini before reading its
// values: how it is stored, lines the platform's reader ignores or reads
// only once, and text keys that one language has and another lacks.
#include <string_view>
#include <vector>

#include "config/settings_encoding.h"
#include "common/text.h"

namespace tesvar {

struct SettingsFindings {
  SettingsEncoding encoding = SettingsEncoding::Ascii;
  bool cutInsideCharacter = false;
  std::vector<size_t> duplicateLines;  // 1-based: a section or key given before
  std::vector<size_t> strayLines;      // 1-based: no section, key, comment or blank
  std::vector<Text> missingTextKeys;   // "Language: KEY"
};

// `shipped` (may be empty) adds the shipped file's text keys to those every
// language must hold.
SettingsFindings CheckSettingsBytes(std::string_view installed, std::string_view shipped);

// Whether the platform reads every language of a file stored so.
bool EncodingReadsEveryLanguage(SettingsEncoding encoding);

}  // namespace tesvar
