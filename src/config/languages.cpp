/*
 * Maps language names to indexes and back over one table; LanguageName answers an index outside 0
 * to 2 with entry 0, "English".
 */
#include "config/languages.h"

namespace tesvar {

int LanguageIndexOf(TextView name, int fallback) {
  for (int i = 0; i < kLanguageCount; ++i) {
    if (EqualsNoCase(name, kLanguageNames[i])) return i;
  }
  return fallback;
}

Text LanguageName(int index) {
  return (index >= 0 && index < kLanguageCount) ? Text(kLanguageNames[index]) : Text(kLanguageNames[0]);
}

}  // namespace tesvar
