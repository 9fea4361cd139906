#pragma once
// The three languages: index, name (section of Setting.ini, argument of the
// writer library's message translation, part of the user guide's file name)
// and menu command.
#include <array>
#include <cstdint>

#include "common/text.h"

namespace tesvar {

inline constexpr int kLanguageCount = 3;
inline constexpr std::array<const char16_t*, kLanguageCount> kLanguageNames = {
    u"English", u"Simplified Chinese", u"Traditional Chinese"};
inline constexpr uint32_t kLanguageCommandFirst = 32790;

// Index of the language whose name equals `name` without regard to case, or
// `fallback` when none does.
int LanguageIndexOf(TextView name, int fallback);
Text LanguageName(int index);

}  // namespace tesvar
