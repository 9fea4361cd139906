#include "core/production_settings_seen.h"

#include "common/utf8_text.h"
#include "core/record_config.h"
#include "records/connection_string.h"

namespace tesvar::core {

namespace {
constexpr char16_t kSection[] = u"Production";
constexpr const char16_t* kKeys[] = {u"Records", u"SerialGuard", u"OperatorMode", u"EngineerSignOutSeconds",
                                     u"SiteFailureLimit", u"StationFailureLimit", u"ServerKeepalive",
                                     u"EndOwnEarlierSession", u"GangSerialEveryChip", u"GangPressWaits"};
constexpr size_t kValueCapacity = 64;

// A line end in a value would split it into a key of its own.
Text Flat(TextView value) {
  Text flat(value);
  for (char16_t& c : flat) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return flat;
}

Text ValueOf(const SettingValues& values, TextView key) {
  for (const auto& [k, v] : values) {
    if (k == key) return v;
  }
  return Text();
}
}  // namespace

SettingValues ProductionSettingsNow(const IIniReader& ini, TextView settingFile) {
  SettingValues values;
  for (const char16_t* key : kKeys) values.emplace_back(key, ini.GetString(settingFile, kSection, key, u"", kValueCapacity));
  const Text database = ReadProductionConfig(ini, settingFile).database;
  values.emplace_back(u"Database", FromUtf8(records::RedactConnectionString(ToUtf8(database))));
  return values;
}

Text SeenSettingsText(const SettingValues& values) {
  Text text;
  for (const auto& [key, value] : values) text += key + u"=" + Flat(value) + u"\n";
  return text;
}

std::vector<SettingChange> SettingsChangedSince(TextView seenText, const SettingValues& now) {
  std::vector<SettingChange> changes;
  if (seenText.empty()) return changes;
  SettingValues seen;
  size_t start = 0;
  while (start < seenText.size()) {
    size_t end = seenText.find(u'\n', start);
    if (end == TextView::npos) end = seenText.size();
    const TextView line = seenText.substr(start, end - start);
    if (const size_t eq = line.find(u'='); eq != TextView::npos) {
      seen.emplace_back(Text(line.substr(0, eq)), Text(line.substr(eq + 1)));
    }
    start = end + 1;
  }
  for (const auto& [key, value] : now) {
    const Text flat = Flat(value);
    const Text before = ValueOf(seen, key);
    if (before != flat) changes.push_back({key, before, flat});
  }
  return changes;
}

}  // namespace tesvar::core
