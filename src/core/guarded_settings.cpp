#include "core/guarded_settings.h"

namespace tesvar::core {

void HonourMachineScope(const MachineValues& machine, OperatorConfig& config) {
  if (machine.operatorMode.value_or(false)) config.operatorMode = true;
}

void HonourMachineScope(const MachineValues& machine, ProductionConfig& config) {
  if (machine.records) config.records.enabled = *machine.records;
  if (machine.database) config.database = *machine.database;
  // A folder's GangSiteProof=off would let a worker started by hand take its
  // input's word: under the computer's operator mode the gang proves itself.
  if (machine.operatorMode.value_or(false)) config.gangSiteProof = true;
}

}  // namespace tesvar::core
