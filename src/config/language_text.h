#pragma once
// Looking a text up by key in the current language's section of Setting.ini.
#include "config/ini_reader.h"

namespace tesvar {

inline constexpr size_t kLanguageTextCapacity = 1000;

// A key without an entry comes back as itself (trailing blanks dropped);
// "#n" in a text stands for a line break, in the key as well as the value.
Text LookUpLanguageText(const IIniReader& ini, TextView settingFile, TextView language, TextView key);

}  // namespace tesvar
