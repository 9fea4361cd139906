#pragma once
// The installation's fixed configuration in Setting.ini: the chip, the default
// packages of the two writer models, the format labels and the package and
// buzzer lists. Read once by each front end, never written.
#include <cstdint>
#include <optional>
#include <vector>

#include "config/ini_reader.h"

namespace tesvar {

// Every value is read into a buffer of 260 characters: 259 and a terminator.
inline constexpr size_t kToolConfigValueCapacity = 260;
// mcuName is a fixed field of 15 characters and a terminator.
inline constexpr size_t kMcuNameMaxLength = 15;

struct ToolConfig {
  Text mcuName;
  Text veskPackageDefault;
  Text vesk2PackageDefault;
  Text buzzerDefault;
  std::vector<Text> formatLabels;  // item n stands for format index n
  std::vector<Text> packages;
  std::vector<Text> buzzers;
};

enum class ToolConfigStatus { Read, McuNameMissing, McuNameTooLong };

// Nothing when "MCU" of [Config] is absent, empty or longer than mcuName
// holds (a cut chip name would silently name another chip); `status` says
// which, so that the caller names the cause, and the station ends. Nothing
// else is read then.
[[nodiscard]] std::optional<ToolConfig> ReadToolConfig(const IIniReader& ini, TextView settingFile,
                                                       ToolConfigStatus* status = nullptr);

// The first of the [Config] keys the libraries and project files need
// ("AccessString", "ProjectKey") that is absent or empty, named as
// "[Config] AccessString"; nothing when both are there.
[[nodiscard]] std::optional<Text> MissingConfigKey(const IIniReader& ini, TextView settingFile);

// The first buzzer entry equal to the profile's buzzer name without regard to
// case, or, when the profile holds none, to the default buzzer; otherwise the
// current index. A profile name that matches nothing keeps the current index
// rather than falling back to the default.
[[nodiscard]] int32_t ChooseBuzzerIndex(const std::vector<Text>& buzzers, TextView profileBuzzerName,
                                        TextView defaultBuzzer, int32_t currentIndex);

// The buzzer name becomes the entry at the index, in the list's letter case;
// an index outside the list leaves it as it is.
void StoreBuzzerChoice(const std::vector<Text>& buzzers, int32_t index, Text& buzzerName);

}  // namespace tesvar
