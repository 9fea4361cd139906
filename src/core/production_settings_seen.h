#pragma once
// The [Production] settings a station saw at its last start, so that a
// change made to Setting.ini between two starts is on the audit trail. The
// database's secrets never reach the text kept or recorded.
#include <utility>
#include <vector>

#include "config/ini_reader.h"

namespace tesvar::core {

using SettingValues = std::vector<std::pair<Text, Text>>;  // key, value

SettingValues ProductionSettingsNow(const IIniReader& ini, TextView settingFile);

// One "key=value" line each, as the profile keeps it.
Text SeenSettingsText(const SettingValues& values);

struct SettingChange {
  Text key;
  Text oldValue;
  Text newValue;
};

// Empty when nothing was seen before: a first start changes nothing.
std::vector<SettingChange> SettingsChangedSince(TextView seenText, const SettingValues& now);

}  // namespace tesvar::core
