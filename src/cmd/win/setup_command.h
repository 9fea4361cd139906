#pragma once
// TesvarCmd setup merge-settings: an installation copied by hand gets the
// upgrade's Setting.ini merge.
#include "cmd/command_line.h"

namespace tesvar::cmd {

int RunSetupMergeSettings(const CommandLine& line);

}  // namespace tesvar::cmd
