#pragma once
// TesvarCmd doctor and records check: the installation looked over the way a
// support engineer would, changing nothing.
#include "cmd/command_line.h"

namespace tesvar::cmd {

int RunDoctor(const CommandLine& line);
int RunRecordsCheck(const CommandLine& line);

}  // namespace tesvar::cmd
