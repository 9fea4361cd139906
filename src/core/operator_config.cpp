#include "core/operator_config.h"

#include "core/engineer_session.h"

namespace tesvar::core {

namespace {
constexpr char16_t kSection[] = u"Production";
// A day: beyond it the setting is a mistake, not a choice.
constexpr uint64_t kMostSignOutSeconds = 24 * 60 * 60;

// Digits only; anything else keeps the default rather than guessing.
bool ParseSeconds(TextView text, uint64_t& seconds) {
  if (text.empty() || text.size() > 6) return false;
  uint64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (value > kMostSignOutSeconds) return false;
  seconds = value;
  return true;
}
}  // namespace

OperatorConfig ReadOperatorConfig(const IIniReader& ini, TextView settingFile) {
  OperatorConfig config;
  config.operatorMode = EqualsNoCase(ini.GetString(settingFile, kSection, u"OperatorMode", u"off", 8), u"on");
  config.idleSignOutMs = kDefaultIdleSignOutMs;
  uint64_t seconds = 0;
  if (ParseSeconds(TrimLeft(TrimRight(ini.GetString(settingFile, kSection, u"EngineerSignOutSeconds", u"", 16), u" "), u" "),
                   seconds)) {
    config.idleSignOutMs = seconds * 1000;
  }
  return config;
}

}  // namespace tesvar::core
