#include "core/record_config.h"

namespace tesvar::core {

namespace {
constexpr char16_t kSection[] = u"Production";
constexpr size_t kValueCapacity = 1024;
}  // namespace

ProductionConfig ReadProductionConfig(const IIniReader& ini, TextView settingFile) {
  ProductionConfig config;
  const auto on = [&](TextView key) { return !EqualsNoCase(ini.GetString(settingFile, kSection, key, u"on", 8), u"off"); };
  config.records.enabled = on(u"Records");
  config.records.serialGuard = on(u"SerialGuard");
  config.database = ini.GetString(settingFile, kSection, u"Database", u"", kValueCapacity);
  return config;
}

}  // namespace tesvar::core
