#pragma once
// The primary and streaming standby that pg-standby.sh started for a test:
// connection strings that list both, each server alone, and the script's
// steps of a failover, run through Wine's bridge to host programs.
#include <string>

namespace tesvar::records::linemode {

// Both servers listed, as the line's stations give them.
std::string PairOwnerConnection();
std::string PairStationConnection();
// The owner on one server alone.
std::string PrimaryOwnerConnection();
std::string StandbyOwnerConnection();

// "halt-primary", "promote", "resume-primary": true once the script says
// it succeeded.
bool ControlPair(const char* command);

}  // namespace tesvar::records::linemode
