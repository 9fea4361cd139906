#pragma once
// The station's folder in the common application-data folder.
#include "common/text.h"

namespace tesvar {

// %ProgramData%\Tesvar: the records and the engineer password, shared by
// every user of the computer.
Text CommonStationDataFolder();

}  // namespace tesvar
