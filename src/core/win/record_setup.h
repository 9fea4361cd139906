#pragma once
// The production records of a station on this computer: the store that
// Setting.ini names, opened on demand, and who and where the records say.
#include <memory>

#include "config/ini_reader.h"
#include "core/production_station.h"
#include "records/bounded_call.h"

namespace tesvar {

// %ProgramData%\Tesvar\Production.db: shared by every operator of the
// computer and kept through reinstalls.
Text DefaultRecordsPath();

// The rights of the records' folder: full control for SYSTEM and the
// administrators, modify (read, write, delete) for BUILTIN\Users, all
// inherited by what is made in it.
inline constexpr wchar_t kSharedFolderRights[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";

// Creates a folder every operator of the computer may write in, with
// kSharedFolderRights; an existing folder is left as it is.
records::StoreStatus CreateSharedFolder(const Text& folder);

// Database= as a full path: environment variables ("%ProgramData%")
// expanded, a relative path taken from the station's folder, so that the
// window and TesvarCmd use one file wherever they were started. False for a
// path that hangs on the current drive ("D:name", "\\name").
bool ResolveDatabasePath(const Text& configured, const Text& stationFolder, Text& path);

// A UNC path (\\server\share, \\?\UNC\...) or one on a mapped network
// drive: SQLite's locking cannot be trusted there.
bool IsNetworkPath(const Text& path);

// Reads [Production] and gives the station its records (or none) and its
// limit of failed chips in a row. A gang's site (its writer's identity)
// claims its serial numbers from the records.
// A window's thread gives a caller that keeps the window answering while
// the line's server is waited for.
void ConfigureStationRecords(core::ProductionStation& station, const IIniReader& ini, const Text& settingFile,
                             const Text& stationFolder, const Text& site = Text(),
                             std::shared_ptr<records::WaitingCaller> caller = nullptr);

// The records of a front end that programs no chip itself but keeps the
// audit trail of its station folder (the gang window's sign-ins).
void ConfigureAuditRecords(core::RunRecords& records, const IIniReader& ini, const Text& settingFile,
                           const Text& stationFolder, std::shared_ptr<records::WaitingCaller> caller = nullptr);

// The store of the configuration for a one-off use (export, summary);
// the reason names the place when it cannot be opened.
records::StoreStatus OpenConfiguredRecords(const IIniReader& ini, const Text& settingFile,
                                           std::unique_ptr<records::RecordStore>& store);

}  // namespace tesvar
