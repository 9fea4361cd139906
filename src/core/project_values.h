#pragma once
// The seven values a project file holds, with the rules that read them from
// and write them into the settings document, shared by both front ends.
#include <cstdint>
#include <optional>

#include "common/text.h"
#include "project/settings_document.h"

namespace tesvar::core {

inline constexpr char16_t kProjectSection[] = u"Setting";

struct ProjectValues {
  Text code;
  Text serial;
  int32_t codeFormat = 0;
  int32_t snFormat = 0;
  bool autoIncrement = false;
  Text veskPackage;
  Text vesk2Package;
};

// Nothing when the code or the serial number is missing; an empty package
// takes the installation's default, a missing format reads 0.
[[nodiscard]] std::optional<ProjectValues> ReadProjectValues(const SettingsDocument& document,
                                                             TextView veskDefault, TextView vesk2Default);

// Every value in the document's spelling ("True"/"False", decimal formats).
void WriteProjectValues(SettingsDocument& document, const ProjectValues& values);

}  // namespace tesvar::core
