/*
 * Finds a key's text for one language, with line breaks spelled #n inside the file and the
 * right-trimmed key as fallback.
 */
#include "app/language_text.h"

namespace tesvar {

Text LookUpLanguageText(const IIniReader& ini, TextView settingFile, TextView language, TextView key) {
  const Text encodedKey = ReplaceAll(key, u"\n", u"#n");
  Text fallback = TrimRight(encodedKey, u" ");
  if (fallback.size() >= kLanguageTextCapacity) fallback.resize(kLanguageTextCapacity - 1);
  Text text = ini.GetString(settingFile, language, encodedKey, fallback, kLanguageTextCapacity);
  // The cut counts encoded characters, in which a line break takes two.
  if (text.size() >= kLanguageTextCapacity) text.resize(kLanguageTextCapacity - 1);
  return ReplaceAll(text, u"#n", u"\n");
}

}  // namespace tesvar
