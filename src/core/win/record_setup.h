#pragma once
// The production records of a station on this computer: the store that
// Setting.ini names, opened on demand, and who and where the records say.
#include "config/ini_reader.h"
#include "core/production_station.h"

namespace tesvar {

// %ProgramData%\Tesvar\Production.db: shared by every operator of the
// computer and kept through reinstalls.
Text DefaultRecordsPath();

// Reads [Production] and gives the station its records (or none).
void ConfigureStationRecords(core::ProductionStation& station, const IIniReader& ini, const Text& settingFile,
                             const Text& stationFolder);

// The store of the configuration for a one-off use (export, summary);
// the reason names the place when it cannot be opened.
records::StoreStatus OpenConfiguredRecords(const IIniReader& ini, const Text& settingFile,
                                           std::unique_ptr<records::RecordStore>& store);

}  // namespace tesvar
