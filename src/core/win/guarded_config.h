#pragma once
// A station folder's operator-mode and production settings as this
// computer's machine scope leaves them: what every front end reads.
#include "config/ini_reader.h"
#include "core/operator_config.h"
#include "core/record_config.h"

namespace tesvar {

core::OperatorConfig StationOperatorConfig(const IIniReader& ini, TextView settingFile);
core::ProductionConfig StationProductionConfig(const IIniReader& ini, TextView settingFile);

}  // namespace tesvar
