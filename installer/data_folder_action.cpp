// Custom action of the installer package that makes %ProgramData%\Tesvar,
// the records' and the station id's folder, writable by every operator of
// the computer: made with modify rights for the local Users group, or, when
// a station made it earlier with its first operator's rights, given them.
// Deferred, as the installing system account (wixl cannot write the
// LockPermissions table that CreateFolder's permissions would fill).
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "common/utf8_text.h"
#include "common/win/station_data_folder.h"
#include "core/win/record_setup.h"

namespace {

void Log(MSIHANDLE install, const std::string& text) {
  PMSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringA(record, 1, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

}  // namespace

// The installation goes on when the rights cannot be given: the station
// runs for the installing operator, and TesvarCmd doctor names the folder
// for the others.
extern "C" __declspec(dllexport) UINT __stdcall ShareStationDataFolder(MSIHANDLE install) {
  using namespace tesvar;
  const Text folder = CommonStationDataFolder();
  records::StoreStatus status = CreateSharedFolder(folder);
  if (status.Ok()) status = GiveUsersModifyRights(folder);
  Log(install, status.Ok() ? "Tesvar data folder: " + ToUtf8(folder) + ": modify rights for the local Users group"
                           : "Tesvar data folder: " + status.reason);
  return ERROR_SUCCESS;
}
