#include "core/record_config.h"

namespace tesvar::core {

namespace {
constexpr char16_t kSection[] = u"Production";
constexpr size_t kFirstCapacity = 1024;
constexpr size_t kMostCapacity = size_t{1} << 20;

// The reader cuts at its capacity without saying so: a value that fills it
// is read again with twice the room, so a long connection string arrives
// whole.
Text WholeValue(const IIniReader& ini, TextView settingFile, TextView key) {
  for (size_t capacity = kFirstCapacity;; capacity *= 2) {
    Text value = ini.GetString(settingFile, kSection, key, u"", capacity);
    if (value.size() + 1 < capacity || capacity >= kMostCapacity) return value;
  }
}
}  // namespace

ProductionConfig ReadProductionConfig(const IIniReader& ini, TextView settingFile) {
  ProductionConfig config;
  const auto on = [&](TextView key) { return !EqualsNoCase(ini.GetString(settingFile, kSection, key, u"on", 8), u"off"); };
  config.records.enabled = on(u"Records");
  config.records.serialGuard = on(u"SerialGuard");
  config.database = WholeValue(ini, settingFile, u"Database");
  return config;
}

}  // namespace tesvar::core
