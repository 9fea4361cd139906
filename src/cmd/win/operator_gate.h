#pragma once
// Operator mode at the command line: the project the window uses is
// programmed by anyone, another one only after the engineer password.
#include "cmd/command_line.h"

namespace tesvar::cmd {

// kExitOk to go on; otherwise the message has been shown.
int CheckOperatorMode(const CommandLine& line);

}  // namespace tesvar::cmd
