#pragma once
// TesvarCmd records archive: moves old records of this computer's SQLite
// records file into an archive file.
#include "cmd/command_line.h"

namespace tesvar::cmd {

int RunRecordsArchive(const CommandLine& line);

}  // namespace tesvar::cmd
