#include "core/win/record_setup.h"

#include <windows.h>
#include <shlobj.h>

#include "common/utf8_text.h"
#include "common/version.h"
#include "core/record_config.h"
#include "records/connection_string.h"
#include "records/sqlite_record_store.h"
#include "records/win/odbc_record_store.h"
#include "records/store_path.h"
#include "wnd/win_text.h"

namespace tesvar {

namespace {

Text ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? wnd::FromW(name, size) : Text();
}

Text UserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  return GetUserNameW(name, &size) ? wnd::FromW(name) : Text();
}

int UtcOffsetMinutes() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD which = GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return -static_cast<int>(bias);
}

// Line mode: the server the connection string names, which also hands out
// the serial numbers.
core::StoreOpener ServerOpener(const Text& connection) {
  return [connection](std::unique_ptr<records::RecordStore>& store) {
    std::unique_ptr<records::OdbcRecordStore> server;
    records::StoreStatus status = records::OdbcRecordStore::Open(ToUtf8(connection), {}, server);
    store = std::move(server);
    return status;
  };
}

core::StoreOpener SqliteOpener(const Text& database) {
  const Text path = database.empty() ? DefaultRecordsPath() : database;
  return [path](std::unique_ptr<records::RecordStore>& store) {
    const std::string utf8 = ToUtf8(path);
    // The default folder is ours to make; a folder named in Setting.ini is not.
    if (path == DefaultRecordsPath()) {
      records::StoreStatus made = records::CreateParentFolders(utf8);
      if (!made.Ok()) return made;
    }
    return records::OpenSqliteRecordStore(utf8, {}, store);
  };
}

// Attributes without a driver or data source would otherwise become a file
// of that name, and the station would run alone without anyone noticing.
core::StoreOpener UnclearOpener(const Text& database) {
  const std::string reason = records::RedactConnectionString(ToUtf8(database)) +
                             ": Setting.ini [Production] Database= is neither a file path nor a connection string"
                             " (it needs Driver=, DSN= or FILEDSN=)";
  return [reason](std::unique_ptr<records::RecordStore>& store) {
    store.reset();
    return records::StoreStatus::Failure(records::StoreCode::Unavailable, reason);
  };
}

core::StoreOpener Opener(const Text& database) {
  switch (records::ClassifyDatabase(ToUtf8(database))) {
    case records::DatabaseKind::Server: return ServerOpener(database);
    case records::DatabaseKind::Unclear: return UnclearOpener(database);
    case records::DatabaseKind::File: break;
  }
  return SqliteOpener(database);
}

}  // namespace

Text DefaultRecordsPath() {
  PWSTR folder = nullptr;
  Text path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) path = wnd::FromW(folder);
  CoTaskMemFree(folder);
  return path + u"\\Tesvar\\Production.db";
}

void ConfigureStationRecords(core::ProductionStation& station, const IIniReader& ini, const Text& settingFile,
                             const Text& stationFolder) {
  const core::ProductionConfig config = core::ReadProductionConfig(ini, settingFile);
  core::StationContext context{ComputerName(), UserName(), kVersionText16, UtcOffsetMinutes(), stationFolder};
  station.ConfigureRecords(config.records, Opener(config.database), std::move(context));
}

records::StoreStatus OpenConfiguredRecords(const IIniReader& ini, const Text& settingFile,
                                           std::unique_ptr<records::RecordStore>& store) {
  const core::ProductionConfig config = core::ReadProductionConfig(ini, settingFile);
  return Opener(config.database)(store);
}

}  // namespace tesvar
