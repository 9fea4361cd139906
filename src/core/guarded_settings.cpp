#include "core/guarded_settings.h"

namespace tesvar::core {

void HonourMachineScope(const MachineValues& machine, OperatorConfig& config) {
  if (machine.operatorMode.value_or(false)) config.operatorMode = true;
}

void HonourMachineScope(const MachineValues& machine, ProductionConfig& config) {
  if (machine.records) config.records.enabled = *machine.records;
  if (machine.database) config.database = *machine.database;
}

}  // namespace tesvar::core
