/*
 * Reads the fixed settings through an IIniReader and resolves buzzer names against the list read.
 * ReadToolConfig checks the chip name first and gives up before reading anything else if it is
 * unusable; other missing values simply stay empty. MissingConfigKey is a separate check that
 * ReadToolConfig does not make. ChooseBuzzerIndex goes from name to index, StoreBuzzerChoice from
 * index to name.
 */
#include "config/tool_config.h"

namespace tesvar {
namespace {

constexpr char16_t kConfigSection[] = u"Config";

Text ReadConfigValue(const IIniReader& ini, TextView file, TextView key) {
  return ini.GetString(file, kConfigSection, key, u"", kToolConfigValueCapacity);
}

// With repeated entries the lowest index wins.
std::optional<int32_t> FirstMatch(const std::vector<Text>& entries, TextView name) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EqualsNoCase(entries[i], name)) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Text> MissingConfigKey(const IIniReader& ini, TextView settingFile) {
  for (const TextView key : {TextView(u"AccessString"), TextView(u"ProjectKey")}) {
    if (ReadConfigValue(ini, settingFile, key).empty()) return u"[" + Text(kConfigSection) + u"] " + Text(key);
  }
  return std::nullopt;
}

std::optional<ToolConfig> ReadToolConfig(const IIniReader& ini, TextView settingFile, ToolConfigStatus* status) {
  // Stands in when the caller passes no status, so the code below can assign without testing for
  // null.
  ToolConfigStatus ignored;
  ToolConfigStatus& result = status != nullptr ? *status : ignored;
  ToolConfig config;
  config.mcuName = ReadConfigValue(ini, settingFile, u"MCU");
  if (config.mcuName.empty()) {
    result = ToolConfigStatus::McuNameMissing;
    return std::nullopt;
  }
  // 15 characters pass and 16 fail. The read capacity is far larger than this limit, so a value
  // cut by the reader still shows up as too long.
  if (config.mcuName.size() > kMcuNameMaxLength) {
    result = ToolConfigStatus::McuNameTooLong;
    return std::nullopt;
  }
  result = ToolConfigStatus::Read;

  config.veskPackageDefault = ReadConfigValue(ini, settingFile, u"VeskPackageDefault");
  config.vesk2PackageDefault = ReadConfigValue(ini, settingFile, u"Vesk2PackageDefault");
  config.buzzerDefault = ReadConfigValue(ini, settingFile, u"BuzzerDefault");
  config.formatLabels = ReadNumberedList(ini, settingFile, u"Format", kToolConfigValueCapacity);
  config.packages = ReadNumberedList(ini, settingFile, u"Packages", kToolConfigValueCapacity);
  config.buzzers = ReadNumberedList(ini, settingFile, u"Buzzer", kToolConfigValueCapacity);
  return config;
}

int32_t ChooseBuzzerIndex(const std::vector<Text>& buzzers, TextView profileBuzzerName, TextView defaultBuzzer,
                          int32_t currentIndex) {
  // When both names are empty nothing matches a list from ReadNumberedList, which holds no empty
  // entries, and the current index stays.
  const TextView wanted = profileBuzzerName.empty() ? defaultBuzzer : profileBuzzerName;
  return FirstMatch(buzzers, wanted).value_or(currentIndex);
}

void StoreBuzzerChoice(const std::vector<Text>& buzzers, int32_t index, Text& buzzerName) {
  // ChooseBuzzerIndex hands back currentIndex unchecked, so the range has to be tested here.
  if (index < 0 || static_cast<size_t>(index) >= buzzers.size()) return;
  buzzerName = buzzers[static_cast<size_t>(index)];
}

}  // namespace tesvar
