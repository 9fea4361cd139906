#pragma once
// TesvarCmd engineer set-password, reset-password, release and set: the
// machine-scope changes of cmd/engineer_actions, with the console, this
// computer's registry and the station folder's audit trail. The exit code.
#include "cmd/command_line.h"

namespace tesvar::cmd {

int RunEngineerCommand(const CommandLine& line);

}  // namespace tesvar::cmd
