/*
 * Reads operator-mode or production settings from the given file, then lets the registry's
 * machine-scope values act on them before returning them.
 */
#include "core/win/guarded_config.h"

#include "app/win/machine_scope_registry.h"
#include "core/guarded_settings.h"

namespace tesvar {

core::OperatorConfig StationOperatorConfig(const IIniReader& ini, TextView settingFile) {
  core::OperatorConfig config = core::ReadOperatorConfig(ini, settingFile);
  // Works on the values just read, so it has to follow the read.
  core::HonourMachineScope(RegistryMachineScope().Values(), config);
  return config;
}

core::ProductionConfig StationProductionConfig(const IIniReader& ini, TextView settingFile) {
  core::ProductionConfig config = core::ReadProductionConfig(ini, settingFile);
  core::HonourMachineScope(RegistryMachineScope().Values(), config);
  return config;
}

}  // namespace tesvar
