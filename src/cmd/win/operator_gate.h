#pragma once
// Operator mode at the command line: nothing runs without a whole engineer
// password on the computer, and --engineer proves it (the computer's wait
// after wrong passwords first). The project is the released one either way.
#include "cmd/command_line.h"

namespace tesvar::cmd {

// kExitOk to go on; otherwise the message has been shown.
int CheckOperatorMode(const CommandLine& line);

}  // namespace tesvar::cmd
