#include "config/language_text.h"

namespace tesvar {

Text LookUpLanguageText(const IIniReader& ini, TextView settingFile, TextView language, TextView key) {
  const Text encodedKey = ReplaceAll(key, u"\n", u"#n");
  // The reader drops the default's trailing blanks before it cuts to its
  // capacity; cutting first would lose a blank that lands on the last unit.
  const Text text = ini.GetString(settingFile, language, encodedKey, encodedKey, kLanguageTextCapacity);
  return ReplaceAll(text, u"#n", u"\n");
}

}  // namespace tesvar
