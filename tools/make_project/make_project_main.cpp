// Writes an encrypted project file, e.g. the default project delivered with
// the station:
//   make_project <output.wqf> <folder with Olvo.dll> <key> [Key=Value ...]
// The values go into section "Setting" in the order given.
#include <windows.h>

#include <cstdio>

#include "project/settings_document.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"
#include "common/win/win_text.h"

int wmain(int argc, wchar_t** argv) {
  using namespace tesvar;
  if (argc < 4) {
    std::fwprintf(stderr, L"usage: make_project <output.wqf> <cipher folder> <key> [Key=Value ...]\n");
    return 2;
  }
  SettingsDocument document;
  document.lines.push_back(u"[Setting]");
  for (int i = 4; i < argc; ++i) {
    const Text pair = wnd::FromW(argv[i]);
    const size_t eq = pair.find(u'=');
    if (eq == Text::npos) {
      std::fwprintf(stderr, L"not Key=Value: %ls\n", argv[i]);
      return 2;
    }
    document.SetIniValue(u"Setting", pair.substr(0, eq), pair.substr(eq + 1));
  }
  const ScopedDllDirectory cipherFolder(wnd::FromW(argv[2]));
  if (!SaveIniLines(document, wnd::FromW(argv[1]), wnd::FromW(argv[3]))) {
    std::fwprintf(stderr, L"could not write %ls\n", argv[1]);
    return 1;
  }
  return 0;
}
