/*
 * Asks for keys "0", "1" and up with an empty default, so an absent key and an empty value end the
 * list alike.
 */
#include "config/ini_reader.h"

namespace tesvar {

std::vector<Text> ReadNumberedList(const IIniReader& ini, TextView file, TextView section, size_t capacity) {
  std::vector<Text> items;
  for (int32_t n = 0;; ++n) {
    Text value = ini.GetString(file, section, DecimalText(n), u"", capacity);
    if (value.empty()) break;
    items.push_back(std::move(value));
  }
  return items;
}

}  // namespace tesvar
