// Custom actions of the installer package that bring an upgraded
// installation's Setting.ini forward. The package never overwrites an
// installed Setting.ini (its edits must survive), so it installs the new
// version's file beside it as Setting.shipped.ini, and the merge adds the
// sections and keys the installed file lacks, keeping the old file as
// Setting.ini.<old version>.bak.
//
// PrepareSettingsMerge (immediate) finds the version being upgraded and
// hands "<install folder>|<old version>" to MergeSettings (deferred, as the
// installing system account), which runs after the files are in place. When
// the station is removed it hands the folder to RemoveSettingsBackups.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "config/win/settings_file_merge.h"
#include "common/win/win_text.h"
#include "msi_session.h"

namespace {

using tesvar::installer::Log;
using tesvar::installer::Property;

// The version of another installed product of this upgrade code (the one an
// upgrade replaces, or the one replacing it), or empty.
std::wstring OtherVersion(MSIHANDLE install) {
  const std::wstring upgradeCode = Property(install, L"UpgradeCode");
  const std::wstring ownCode = Property(install, L"ProductCode");
  wchar_t product[39] = L"";
  for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode.c_str(), 0, i, product) == ERROR_SUCCESS; ++i) {
    if (ownCode == product) continue;
    wchar_t version[64] = L"";
    DWORD size = 64;
    if (MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &size) == ERROR_SUCCESS) return version;
  }
  return L"";
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall PrepareSettingsMerge(MSIHANDLE install) {
  // Removing the station takes the merges' backups with the program folder;
  // an upgrade removing the older version does not: then the newer one is
  // installed already (Wine does not set UPGRADINGPRODUCTCODE then).
  const std::wstring other = OtherVersion(install);
  if (Property(install, L"REMOVE") == L"ALL") {
    if (Property(install, L"UPGRADINGPRODUCTCODE").empty() && other.empty()) {
      MsiSetPropertyW(install, L"RemoveSettingsBackups", Property(install, L"INSTALLDIR").c_str());
    }
    return ERROR_SUCCESS;
  }
  const std::wstring& old = other;
  if (old.empty()) return ERROR_SUCCESS;  // a first installation has nothing to merge
  const std::wstring data = Property(install, L"INSTALLDIR") + L"|" + old;
  MsiSetPropertyW(install, L"MergeSettings", data.c_str());
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall MergeSettings(MSIHANDLE install) {
  using namespace tesvar;
  const std::wstring data = Property(install, L"CustomActionData");
  const size_t bar = data.find(L'|');
  if (bar == std::wstring::npos) return ERROR_SUCCESS;
  std::wstring folder = data.substr(0, bar);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  const Text installed = wnd::FromW((folder + L"Setting.ini").c_str());
  const Text shipped = wnd::FromW((folder + L"Setting.shipped.ini").c_str());
  const Text backup = SettingsBackupPath(installed, wnd::FromW(data.substr(bar + 1).c_str()));
  const SettingsMergeOutcome outcome = MergeSettingsFile(installed, shipped, backup);
  switch (outcome.result) {
    case SettingsMergeResult::Merged:
      Log(install, L"Setting.ini: " + std::to_wstring(outcome.addedKeys) + L" keys and " +
                       std::to_wstring(outcome.addedSections) + L" sections added; the old file is " +
                       reinterpret_cast<const wchar_t*>(backup.c_str()));
      return ERROR_SUCCESS;
    case SettingsMergeResult::UpToDate:
      return ERROR_SUCCESS;
    case SettingsMergeResult::Link:
      Log(install, L"Setting.ini was left as it was: " + std::wstring(wnd::W(outcome.linkPath)) +
                       L" is a link or a second name of another file, which the installer never writes through");
      return ERROR_SUCCESS;
    default:
      // The station still runs on the old file; TesvarCmd doctor names what
      // is missing and setup merge-settings adds it later.
      Log(install, L"Setting.ini was left as it was: it could not be merged (" +
                       std::to_wstring(static_cast<int>(outcome.result)) + L")");
      return ERROR_SUCCESS;
  }
}

extern "C" __declspec(dllexport) UINT __stdcall RemoveSettingsBackups(MSIHANDLE install) {
  std::wstring folder = Property(install, L"CustomActionData");
  if (folder.empty()) return ERROR_SUCCESS;
  if (folder.back() != L'\\') folder += L'\\';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"Setting.ini.*.bak").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
  do {
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return ERROR_SUCCESS;
}
