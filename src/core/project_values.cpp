/*
 * Carries a project's values between the settings document and a ProjectValues. Reading stops
 * without a result when a required key is absent and fills in the optional ones; writing sets
 * every key under the same names, so a key renamed on one side must be renamed on the other.
 */
#include "core/project_values.h"

#include "app/profile_values.h"

namespace tesvar::core {

std::optional<ProjectValues> ReadProjectValues(const SettingsDocument& document, TextView veskDefault,
                                               TextView vesk2Default) {
  const auto value = [&](TextView key) { return document.GetIniValue(kProjectSection, key); };
  ProjectValues v;
  const std::optional<Text> code = value(u"ManufacturerCode");
  if (!code) return std::nullopt;
  v.code = *code;
  const std::optional<Text> serial = value(u"SerialNumber");
  if (!serial) return std::nullopt;
  v.serial = *serial;
  v.veskPackage = value(u"VeskPackage").value_or(Text());
  // An absent key has become empty text above, so absent and empty both take the default.
  // WriteProjectValues then stores that default by name, and the project no longer follows a later
  // change of it.
  if (v.veskPackage.empty()) v.veskPackage = Text(veskDefault);
  v.vesk2Package = value(u"Vesk2Package").value_or(Text());
  if (v.vesk2Package.empty()) v.vesk2Package = Text(vesk2Default);
  v.codeFormat = static_cast<int32_t>(ParseProfileCount(value(u"ManufacturerCodeFormat").value_or(Text())));
  v.snFormat = static_cast<int32_t>(ParseProfileCount(value(u"SnFormat").value_or(Text())));
  // Case does not matter, but any other text, "1" included, reads as false.
  v.autoIncrement = EqualsNoCase(value(u"AutoIncrement").value_or(Text()), u"True");
  return v;
}

void WriteProjectValues(SettingsDocument& document, const ProjectValues& v) {
  document.SetIniValue(kProjectSection, u"ManufacturerCode", v.code);
  document.SetIniValue(kProjectSection, u"SerialNumber", v.serial);
  document.SetIniValue(kProjectSection, u"ManufacturerCodeFormat", DecimalText(v.codeFormat));
  document.SetIniValue(kProjectSection, u"SnFormat", DecimalText(v.snFormat));
  document.SetIniValue(kProjectSection, u"AutoIncrement", v.autoIncrement ? u"True" : u"False");
  document.SetIniValue(kProjectSection, u"VeskPackage", v.veskPackage);
  document.SetIniValue(kProjectSection, u"Vesk2Package", v.vesk2Package);
}

}  // namespace tesvar::core
