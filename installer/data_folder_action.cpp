// Custom action of the installer package that makes %ProgramData%\Tesvar,
// the records' and the station id's folder, writable by every operator of
// the computer: modify rights for the local Users group, inherited.
// Deferred, as the installing system account (wixl cannot write the
// LockPermissions table that CreateFolder's permissions would fill).
// Its CustomActionData is the installation folder, whose Setting.shipped.ini
// (always this version's) holds the texts of its refusals.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "common/utf8_text.h"
#include "common/win/station_data_folder.h"
#include "common/win/win_text.h"
#include "config/language_text.h"
#include "config/win/private_profile_reader.h"
#include "core/win/installer_data_folder.h"
#include "msi_session.h"

namespace {

using tesvar::installer::Property;
using tesvar::installer::Tell;

// The section of the installing computer's display language.
const char16_t* LanguageOfComputer() {
  const LANGID language = GetUserDefaultUILanguage();
  if (PRIMARYLANGID(language) != LANG_CHINESE) return u"English";
  switch (SUBLANGID(language)) {
    case SUBLANG_CHINESE_TRADITIONAL:
    case SUBLANG_CHINESE_HONGKONG:
    case SUBLANG_CHINESE_MACAU:
      return u"Traditional Chinese";
    default:
      return u"Simplified Chinese";
  }
}

std::wstring Refusal(const std::wstring& installFolder, tesvar::TextView key, const tesvar::Text& folder) {
  using namespace tesvar;
  std::wstring settings = installFolder;
  if (!settings.empty() && settings.back() != L'\\') settings += L'\\';
  settings += L"Setting.shipped.ini";
  const PrivateProfileReader ini;
  const Text text = FormatWithOneString(
      LookUpLanguageText(ini, wnd::FromW(settings.c_str()), LanguageOfComputer(), key), folder);
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

// A folder that is a link, or whose owner is no administrator, stops the
// installation: the rights given here would reach wherever it leads, or be
// the owner's to change. The installation goes on when the rights cannot be
// given: the station runs for the installing operator, and TesvarCmd doctor
// names the folder for the others.
extern "C" __declspec(dllexport) UINT __stdcall ShareStationDataFolder(MSIHANDLE install) {
  using namespace tesvar;
  const Text folder = CommonStationDataFolder();
  const DataFolderOutcome outcome = ShareDataFolderByHandle(folder);
  const std::wstring installFolder = Property(install, L"CustomActionData");
  const std::wstring path = reinterpret_cast<const wchar_t*>(folder.c_str());
  std::wstring refusal;
  switch (outcome.result) {
    case DataFolderResult::Shared:
      Tell(install, INSTALLMESSAGE_INFO, L"Tesvar data folder: " + path + L": modify rights for the local Users group");
      return ERROR_SUCCESS;
    case DataFolderResult::Failed:
      Tell(install, INSTALLMESSAGE_INFO, L"Tesvar data folder: " + path + L": cannot be made or given its rights (Windows error " +
                                             std::to_wstring(outcome.error) + L")");
      return ERROR_SUCCESS;
    case DataFolderResult::Link:
      refusal = Refusal(installFolder, u"IDS_DATA_FOLDER_LINK", folder);
      break;
    case DataFolderResult::UntrustedOwner:
      refusal = Refusal(installFolder, u"IDS_DATA_FOLDER_OWNER", folder) + L" (" +
                wnd::W(FromUtf8(outcome.owner)) + L")";
      break;
  }
  Tell(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), refusal);
  Tell(install, INSTALLMESSAGE_INFO, L"Stopped: " + refusal);
  return ERROR_INSTALL_FAILURE;
}
