#include "core/win/record_setup.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>

#include "common/utf8_text.h"
#include "common/version.h"
#include "common/win/local_day.h"
#include "common/win/station_data_folder.h"
#include "core/record_config.h"
#include "core/win/line_opener.h"
#include "core/win/station_identity.h"
#include "records/connection_string.h"
#include "records/sqlite_record_store.h"
#include "records/win/odbc_record_store.h"
#include "records/store_path.h"
#include "common/win/win_text.h"
#include "core/win/guarded_config.h"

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


// `station`: a front end that programs chips, which keeps any archive away
// while its store is open; a one-off use (export, summary) reads alongside.
core::StoreOpener SqliteOpener(const Text& database, const Text& stationFolder, bool serialClaims,
                               bool backupBeforeMigrating, bool station) {
  Text path = DefaultRecordsPath();
  const bool resolved = database.empty() || ResolveDatabasePath(database, stationFolder, path);
  return [path, resolved, database, serialClaims, backupBeforeMigrating,
          station](std::unique_ptr<records::RecordStore>& store) {
    if (!resolved) {
      return records::StoreStatus::Failure(
          records::StoreCode::Unavailable,
          ToUtf8(database) + ": Setting.ini [Production] Database= must be a full path (C:\\...) or a path"
                             " relative to the station's folder");
    }
    const std::string utf8 = ToUtf8(path);
    if (IsNetworkPath(path)) {
      return records::StoreStatus::Failure(
          records::StoreCode::Unavailable,
          utf8 + ": the records file is on a network drive, where SQLite's file locking cannot be trusted;"
                 " stations that share records use line mode (Database= with an ODBC connection string)");
    }
    // The default folder is ours to make; a folder named in Setting.ini is not.
    if (path == DefaultRecordsPath()) {
      const size_t slash = path.find_last_of(u'\\');
      records::StoreStatus made = CreateSharedFolder(path.substr(0, slash));
      if (!made.Ok()) return made;
    }
    records::SqliteStoreOptions options;
    options.serialClaims = serialClaims;
    options.backupBeforeMigrating = backupBeforeMigrating;
    options.stationPresence = station;
    return records::OpenSqliteRecordStore(utf8, options, store);
  };
}

// Attributes without a driver or data source would otherwise become a file
// of that name, and the station would run alone without anyone noticing.
core::StoreOpener UnclearOpener(const std::string& database) {
  const std::string reason = records::RedactConnectionString(database) +
                             ": Setting.ini [Production] Database= is neither a file path nor a connection string"
                             " (it needs Driver=, DSN= or FILEDSN=)";
  return [reason](std::unique_ptr<records::RecordStore>& store) {
    store.reset();
    return records::StoreStatus::Failure(records::StoreCode::Unavailable, reason);
  };
}

// `line`: the options of line mode's stores.
core::StoreOpener Opener(const Text& database, const Text& stationFolder, const records::StoreStatus& stationId,
                         bool serialClaims, bool backupBeforeMigrating, bool station, records::OdbcStoreOptions line = {}) {
  std::string utf8 = ToUtf8(database);
  switch (records::ClassifyDatabase(utf8)) {
    case records::DatabaseKind::Server:
      return LineServerOpener(std::make_shared<const records::SecretText>(std::move(utf8)), stationId,
                              std::move(line));
    case records::DatabaseKind::Unclear: {
      core::StoreOpener unclear = UnclearOpener(utf8);
      records::WipeText(utf8);
      return unclear;
    }
    case records::DatabaseKind::File:
      break;
  }
  records::WipeText(utf8);
  return SqliteOpener(database, stationFolder, serialClaims, backupBeforeMigrating, station);
}

}  // namespace

records::StoreStatus CreateSharedFolder(const Text& folder) {
  const std::wstring wide(folder.begin(), folder.end());
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return records::StoreStatus::Success();
  // Full control for the system and administrators, modify for every user
  // of the computer, inherited by the files and folders made in it: the
  // first operator's rights alone would lock the others out.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedFolderRights, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return records::StoreStatus::Failure(records::StoreCode::Unavailable,
                                         ToUtf8(folder) + ": cannot describe the folder's rights (Windows error " +
                                             std::to_string(GetLastError()) + ")");
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  bool made = CreateDirectoryW(wide.c_str(), &attributes) != 0;
  DWORD error = made ? ERROR_SUCCESS : GetLastError();
  // Set again as the folder's own, protected from what the parent passes on,
  // where creating it merged the two.
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  if (made && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present) {
    error = SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  dacl, nullptr);
    made = error == ERROR_SUCCESS;
  }
  made = made || error == ERROR_ALREADY_EXISTS;
  LocalFree(descriptor);
  if (made) return records::StoreStatus::Success();
  return records::StoreStatus::Failure(records::StoreCode::Unavailable, ToUtf8(folder) +
                                                                            ": cannot create the folder (Windows error " +
                                                                            std::to_string(error) + ")");
}

bool ResolveDatabasePath(const Text& configured, const Text& stationFolder, Text& path) {
  const std::wstring text(configured.begin(), configured.end());
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return false;
  std::wstring expanded(needed, L'\0');
  if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed) != needed) return false;
  expanded.resize(needed - 1);
  std::filesystem::path file(expanded);
  if (!file.is_absolute()) {
    // "D:name" and "\name" hang on the process's current drive or folder.
    if (file.has_root_name() || file.has_root_directory() || stationFolder.empty()) return false;
    file = std::filesystem::path(std::wstring(stationFolder.begin(), stationFolder.end())) / file;
  }
  const std::wstring normal = file.lexically_normal().wstring();
  path = Text(normal.begin(), normal.end());
  return true;
}

bool IsNetworkPath(const Text& path) {
  const std::wstring wide(path.begin(), path.end());
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  std::wstring_view rest = wide;
  if (rest.size() >= 4 && separator(rest[0]) && separator(rest[1]) && (rest[2] == L'?' || rest[2] == L'.') &&
      separator(rest[3])) {
    rest.remove_prefix(4);
    if (rest.size() >= 4 && _wcsnicmp(rest.data(), L"UNC", 3) == 0 && separator(rest[3])) return true;
  } else if (rest.size() >= 2 && separator(rest[0]) && separator(rest[1])) {
    return true;
  }
  if (rest.size() < 2 || rest[1] != L':') return false;
  const wchar_t root[] = {rest[0], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_REMOTE;
}

Text DefaultRecordsPath() { return CommonStationDataFolder() + u"\\Production.db"; }

namespace {

// The configured connection string may hold a password, which the opener
// now keeps: this copy goes.
void WipeDatabaseText(Text& database) {
  SecureZeroMemory(database.data(), database.size() * sizeof(char16_t));
  database.clear();
}

// The store and who the records name for a station folder (and a gang's
// site); the configuration's connection text is wiped once read.
struct RecordsSetup {
  core::RecordSettings settings;
  core::StoreOpener opener;
  core::StationContext context;
};

RecordsSetup SetUpRecords(core::ProductionConfig& config, const Text& stationFolder, const Text& site,
                          std::shared_ptr<records::WaitingCaller> caller) {
  // Each day asks the system when its midnight was, so a summer-time change
  // while the station runs counts the day it changes.
  core::StationContext context{ComputerName(), UserName(), kVersionText16, LocalDayStartUtc, stationFolder, {}, 0,
                               site};
  records::StoreStatus stationId = records::StoreStatus::Success();
  records::OdbcStoreOptions line;
  line.caller = std::move(caller);
  line.keepalive = config.serverKeepalive;
  line.endOwnEarlierSession = config.endOwnEarlierSession;
  if (config.records.enabled) {
    std::string id;
    stationId = KeepInstallationStationId(id);
    context.stationId = FromUtf8(id);
    context.session = WindowsSessionId();
    line.stationId = id;
  }
  core::StoreOpener opener = Opener(config.database, stationFolder, stationId, !site.empty(),
                                    config.backupBeforeMigrating, true, std::move(line));
  RecordsSetup setup{config.records, std::move(opener), std::move(context)};
  WipeDatabaseText(config.database);
  return setup;
}

}  // namespace

void ConfigureStationRecords(core::ProductionStation& station, const IIniReader& ini, const Text& settingFile,
                             const Text& stationFolder, const Text& site,
                             std::shared_ptr<records::WaitingCaller> caller) {
  core::ProductionConfig config = StationProductionConfig(ini, settingFile);
  RecordsSetup setup = SetUpRecords(config, stationFolder, site, std::move(caller));
  station.ConfigureRecords(setup.settings, std::move(setup.opener), std::move(setup.context));
  // A gang's supervisor pauses its sites itself.
  station.SetFailureLimit(site.empty() ? config.stationFailureLimit : 0);
}

void ConfigureAuditRecords(core::RunRecords& records, const IIniReader& ini, const Text& settingFile,
                           const Text& stationFolder, std::shared_ptr<records::WaitingCaller> caller) {
  core::ProductionConfig config = StationProductionConfig(ini, settingFile);
  RecordsSetup setup = SetUpRecords(config, stationFolder, Text(), std::move(caller));
  records.Configure(setup.settings, std::move(setup.opener), std::move(setup.context));
}

records::StoreStatus OpenConfiguredRecords(const IIniReader& ini, const Text& settingFile,
                                           std::unique_ptr<records::RecordStore>& store) {
  core::ProductionConfig config = StationProductionConfig(ini, settingFile);
  // Setting.ini lies in the station's folder.
  const size_t slash = settingFile.find_last_of(u"\\/");
  const Text stationFolder = slash == Text::npos ? Text() : settingFile.substr(0, slash);
  // A one-off use claims no serial numbers: it needs no station id.
  records::OdbcStoreOptions line;
  line.keepalive = config.serverKeepalive;
  const core::StoreOpener opener =
      Opener(config.database, stationFolder, records::StoreStatus::Success(), false, config.backupBeforeMigrating,
             false, std::move(line));
  WipeDatabaseText(config.database);
  return opener(store);
}

}  // namespace tesvar
