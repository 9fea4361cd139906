// Loaded into the station's process by the end-to-end driver: menus cannot
// be read across processes under Wine, so this dumps the main window's menu
// (position path, check mark, text) to %TEMP%\tesvar_menu_<pid>.txt and then
// refuses to stay loaded, so that the next load dumps again. A first line
// "late" says the window did not answer every popup in time, so its marks
// may be stale and the driver reads again.
#include <windows.h>

#include <string>

namespace {

HWND FindMainWindow() {
  struct Search {
    DWORD pid;
    HWND found;
  } search{GetCurrentProcessId(), nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == s->pid && GetDlgItem(hwnd, 1000) != nullptr && GetMenu(hwnd) != nullptr) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Each popup is announced as the window would see it opening, so that the
// marks the window sets only then are read too.
void Dump(HWND window, HMENU menu, const std::wstring& prefix, std::wstring& out, bool& late) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Bounded: the probe runs while the station may be busy starting, and a
    // probe that waited for it could hold the station up in turn.
    if (HMENU sub = GetSubMenu(menu, i)) {
      DWORD_PTR ignored = 0;
      if (SendMessageTimeoutW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, FALSE),
                              SMTO_ABORTIFHUNG, 500, &ignored) == 0) {
        late = true;
      }
    }
    wchar_t text[512] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    const std::wstring path = prefix.empty() ? std::to_wstring(i) : prefix + L"/" + std::to_wstring(i);
    out += path + L"\t" + ((state & MF_CHECKED) ? L"1" : L"0") + L"\t" + text + L"\n";
    if (HMENU sub = GetSubMenu(menu, i)) Dump(window, sub, path, out, late);
  }
}

void DumpMainMenu() {
  std::wstring out;
  bool late = false;
  if (HWND main = FindMainWindow()) Dump(main, GetMenu(main), L"", out, late);
  if (late) out = L"late\n" + out;
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"tesvar_menu_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const std::wstring partial = path + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, out.data(), static_cast<DWORD>(out.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  DumpMainMenu();
  return FALSE;
}
