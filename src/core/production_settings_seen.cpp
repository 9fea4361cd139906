/*
 * Compares the production settings of this start with those kept from the last one and reports
 * each difference. AuditSettingsSeen reads the current values, parses the text kept in the
 * profile, sends the changes to the sink and then replaces the kept text. Database and key values
 * are redacted or digested while the list is built, so neither the comparison nor the audit
 * handles them in full.
 */
#include "core/production_settings_seen.h"

#include "common/utf8_text.h"
#include "core/record_config.h"
#include "records/connection_string.h"

namespace tesvar::core {

namespace {
constexpr char16_t kSection[] = u"Production";
constexpr const char16_t* kKeys[] = {u"Records", u"SerialGuard", u"OperatorMode", u"EngineerSignOutSeconds",
                                     u"SiteFailureLimit", u"StationFailureLimit", u"ServerKeepalive",
                                     u"EndOwnEarlierSession", u"GangSerialEveryChip", u"GangPressWaits",
                                     u"GangSiteProof"};
constexpr const char16_t* kConfigKeys[] = {u"MCU", u"VeskPackageDefault", u"Vesk2PackageDefault"};
constexpr const char16_t* kConfigSecrets[] = {u"AccessString", u"ProjectKey"};
constexpr size_t kValueCapacity = 64;
constexpr size_t kDigestHexDigits = 16;

// A line end in a value would split it into a key of its own.
Text Flat(TextView value) {
  Text flat(value);
  for (char16_t& c : flat) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return flat;
}

// Null means the key is not in the list, which is different from a key with an empty value.
const Text* ValueOf(const SettingValues& values, TextView key) {
  for (const auto& [k, v] : values) {
    if (k == key) return &v;
  }
  return nullptr;
}

// The first hexadecimal digits of SHA-256: enough to tell a change, nothing
// to read the key back from.
Text DigestText(IDigest& digest, TextView value) {
  std::vector<uint8_t> bytes;
  // A digest that fails leaves an empty text, never the value itself.
  if (!digest.Sha256(ToUtf8(value), bytes)) return Text();
  constexpr char16_t kHex[] = u"0123456789abcdef";
  Text text;
  for (uint8_t b : bytes) {
    // Each byte adds two digits, so the first 8 bytes of the hash fill the 16 digits.
    if (text.size() >= kDigestHexDigits) break;
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}
}  // namespace

SettingValues ProductionSettingsNow(const IIniReader& ini, TextView settingFile, IDigest* digest) {
  SettingValues values;
  for (const char16_t* key : kKeys) values.emplace_back(key, ini.GetString(settingFile, kSection, key, u"", kValueCapacity));
  const Text database = ReadProductionConfig(ini, settingFile).database;
  values.emplace_back(u"Database", FromUtf8(records::RedactConnectionString(ToUtf8(database))));
  for (const char16_t* key : kConfigKeys) {
    values.emplace_back(Text(u"Config.") + key, ini.GetString(settingFile, u"Config", key, u"", kValueCapacity));
  }
  if (digest != nullptr) {
    for (const char16_t* key : kConfigSecrets) {
      values.emplace_back(Text(u"Config.") + key,
                          DigestText(*digest, ini.GetString(settingFile, u"Config", key, u"", kValueCapacity)));
    }
  }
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
    // Only the first '=' separates: "Database=Server=a" gives the key "Database" and the value
    // "Server=a".
    if (const size_t eq = line.find(u'='); eq != TextView::npos) {
      seen.emplace_back(Text(line.substr(0, eq)), Text(line.substr(eq + 1)));
    }
    start = end + 1;
  }
  for (const auto& [key, value] : now) {
    // The kept text was flattened when written. Without the same step here, a value with a line
    // end would count as changed at every start.
    const Text flat = Flat(value);
    const Text* before = ValueOf(seen, key);
    if (before != nullptr && *before != flat) changes.push_back({key, *before, flat});
  }
  return changes;
}

void AuditSettingsSeen(IProfileStore* profile, const IIniReader& ini, TextView settingFile, IDigest* digest,
                       const AuditSink& audit) {
  if (profile == nullptr) return;
  const SettingValues now = ProductionSettingsNow(ini, settingFile, digest);
  const Text seen = profile->ReadString(u"Production", u"SettingsSeen");
  for (const SettingChange& change : SettingsChangedSince(seen, now)) {
    audit("setting", change.key + u"=" + change.oldValue, change.key + u"=" + change.newValue);
  }
  // Written after the comparison, since it overwrites the text that the comparison needs, and also
  // when nothing changed, so that newly watched keys have a value to compare with next time.
  profile->WriteString(u"Production", u"SettingsSeen", SeenSettingsText(now));
}

}  // namespace tesvar::core
