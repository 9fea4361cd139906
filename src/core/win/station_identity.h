#pragma once
// Who this station is to the line's server: the installation's station id,
// kept under %ProgramData%\Tesvar, and the Windows session it runs in, so
// that two sessions on one computer are two stations.
#include <cstdint>
#include <string>

#include "common/text.h"
#include "records/store_status.h"

namespace tesvar {

// The computer's full name (with its DNS domain when it has one): two long
// names that share their first 15 characters stay two computers.
Text FullComputerName();

// The Windows session of this process.
uint32_t WindowsSessionId();

// The id kept in `folder`\StationId.txt for `computer`, made and kept there
// when the file is missing, damaged or made for another computer name. The
// file is written under a unique temporary name and moved into place; when
// two processes make it at once, both use the one that stays.
records::StoreStatus KeepStationId(const Text& folder, const Text& computer, std::string& id);

// KeepStationId in the common station data folder, made for every operator
// when missing, for this computer's full name.
records::StoreStatus KeepInstallationStationId(std::string& id);

// The file that keeps the installation's station id.
Text InstallationStationIdPath();

// The id the installation keeps for this computer, read only: false when it
// has none yet (or one made for another computer name).
bool ReadInstallationStationId(std::string& id);

}  // namespace tesvar
