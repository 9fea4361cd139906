#pragma once
// [Production] OperatorMode and EngineerSignOutSeconds of Setting.ini. Off,
// the default, is the bench as it always was.
#include <cstdint>

#include "config/ini_reader.h"

namespace tesvar::core {

struct OperatorConfig {
  bool operatorMode = false;
  // 0: an engineer stays signed in until signing out or the station ends.
  uint64_t idleSignOutMs = 0;
};

OperatorConfig ReadOperatorConfig(const IIniReader& ini, TextView settingFile);

}  // namespace tesvar::core
