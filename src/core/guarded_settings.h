#pragma once
// What machine scope overrides in a station folder's Setting.ini. The
// folder may switch operator mode on but never off when the computer has it
// on; Records and Database set for the computer win over every folder's,
// and under the computer's operator mode a gang's site worker always asks
// its gang for proof.
// Values the computer leaves unset are the folder's, as before.
#include "app/machine_scope.h"
#include "core/operator_config.h"
#include "core/record_config.h"

namespace tesvar::core {

void HonourMachineScope(const MachineValues& machine, OperatorConfig& config);
void HonourMachineScope(const MachineValues& machine, ProductionConfig& config);

}  // namespace tesvar::core
