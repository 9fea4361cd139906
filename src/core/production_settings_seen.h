#pragma once
// The settings that change what or how a chip is programmed, as a station
// saw them at its last start, so that a change made to Setting.ini between
// two starts is on the audit trail. Secrets (the database's password, the
// libraries' access string, the projects' key) never reach the text kept or
// recorded: a key is kept as a digest of it.
#include <functional>
#include <utility>
#include <vector>

#include "app/profile_store.h"
#include "config/ini_reader.h"
#include "core/project_fingerprint.h"

namespace tesvar::core {

using SettingValues = std::vector<std::pair<Text, Text>>;  // key, value

// [Production] by its keys, [Config] as "Config.<key>". Without a digest the
// keys are left out.
SettingValues ProductionSettingsNow(const IIniReader& ini, TextView settingFile, IDigest* digest = nullptr);

// One "key=value" line each, as the profile keeps it.
Text SeenSettingsText(const SettingValues& values);

struct SettingChange {
  Text key;
  Text oldValue;
  Text newValue;
};

// Empty when nothing was seen before: a first start changes nothing. A key
// the last start did not watch is no change either.
std::vector<SettingChange> SettingsChangedSince(TextView seenText, const SettingValues& now);

using AuditSink = std::function<void(const char* what, const Text& oldValue, const Text& newValue)>;

// At the start of every front end that programs chips: each change since the
// profile's last look goes to `audit` as a "setting" event, then the current
// values become the last look.
void AuditSettingsSeen(IProfileStore* profile, const IIniReader& ini, TextView settingFile, IDigest* digest,
                       const AuditSink& audit);

}  // namespace tesvar::core
