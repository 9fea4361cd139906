#include "core/record_config.h"

#include <string>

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

// `least` to `most`; anything else keeps the shipped value.
uint32_t WholeNumber(const IIniReader& ini, TextView settingFile, TextView key, uint32_t least, uint32_t most,
                     uint32_t shipped) {
  const Text limit = ini.GetString(settingFile, kSection, key, u"", 16);
  if (limit.empty() || limit.size() > 9 || limit.find_first_not_of(u"0123456789") != Text::npos) return shipped;
  const unsigned long value = std::stoul(ToLatin1Lossy(limit));
  return value >= least && value <= most ? static_cast<uint32_t>(value) : shipped;
}

uint32_t FailureLimit(const IIniReader& ini, TextView settingFile, TextView key, uint32_t shipped) {
  return WholeNumber(ini, settingFile, key, 0, 1000, shipped);
}

constexpr uint32_t kMostSeconds = 86400;
constexpr uint32_t kMostReportDays = 36600;
}  // namespace

ProductionConfig ReadProductionConfig(const IIniReader& ini, TextView settingFile) {
  ProductionConfig config;
  const auto on = [&](TextView key) { return !EqualsNoCase(ini.GetString(settingFile, kSection, key, u"on", 8), u"off"); };
  config.records.enabled = on(u"Records");
  config.records.serialGuard = on(u"SerialGuard");
  config.records.returnFailedSerials = on(u"ReturnFailedSerials");
  config.database = WholeValue(ini, settingFile, u"Database");
  config.siteFailureLimit = FailureLimit(ini, settingFile, u"SiteFailureLimit", config.siteFailureLimit);
  config.stationFailureLimit = FailureLimit(ini, settingFile, u"StationFailureLimit", config.stationFailureLimit);
  config.siteSilentSeconds = WholeNumber(ini, settingFile, u"SiteSilentSeconds", 1, kMostSeconds, config.siteSilentSeconds);
  config.writerActionLimitSeconds =
      WholeNumber(ini, settingFile, u"WriterActionLimitSeconds", 0, kMostSeconds, config.writerActionLimitSeconds);
  config.endOwnEarlierSession = on(u"EndOwnEarlierSession");
  config.lotReportMaxDays = WholeNumber(ini, settingFile, u"LotReportMaxDays", 0, kMostReportDays, config.lotReportMaxDays);
  config.gangSerialEveryChip = on(u"GangSerialEveryChip");
  config.gangPressWaits = on(u"GangPressWaits");
  config.gangSiteProof = on(u"GangSiteProof");
  config.backupBeforeMigrating = on(u"BackupBeforeMigrating");
  config.doctorReadsEveryPage =
      EqualsNoCase(ini.GetString(settingFile, kSection, u"DoctorReadsEveryPage", u"off", 8), u"on");
  const Text keepalive = ini.GetString(settingFile, kSection, u"ServerKeepalive", u"", 32);
  config.serverKeepalive = records::ParseServerKeepalive(ToLatin1Lossy(keepalive)).value_or(config.serverKeepalive);
  return config;
}

}  // namespace tesvar::core
