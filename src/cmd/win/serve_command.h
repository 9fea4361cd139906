#pragma once
// TesvarCmd serve: the line's dashboard for a browser, read only, from the
// records store this station is configured for.
#include "cmd/command_line.h"

namespace tesvar::cmd {

int RunServe(const CommandLine& line);

}  // namespace tesvar::cmd
