#pragma once
// The Windows processes that own station sessions on the line's server.
#include <cstdint>
#include <string>

#include "records/session_mark.h"

namespace tesvar::records {

// This process, as the mark of its sessions names it.
SessionOwner ThisProcessOwner(std::string stationId);

// A process of this id and creation time runs on this computer. One that
// cannot be looked at (another user's) counts as running: its session is
// never ended on a guess.
bool ProcessRuns(uint32_t processId, uint64_t processStart);

}  // namespace tesvar::records
