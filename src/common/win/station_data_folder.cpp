#include "common/win/station_data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "common/win/win_text.h"

namespace tesvar {

Text CommonStationDataFolder() {
  PWSTR folder = nullptr;
  Text path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) path = wnd::FromW(folder);
  // The shell allocated this string; freeing null is allowed.
  CoTaskMemFree(folder);
  return path + u"\\Tesvar";
}

}  // namespace tesvar
