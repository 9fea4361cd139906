#include "ui/win/startup_platform_win.h"

#include <windows.h>
#include <commctrl.h>

#include "app/tesvar_app.h"
#include "ui/win/station_message_box.h"
#include "ui/win/tesvar_dlg.h"
#include "common/win/win_text.h"

namespace tesvar {

void StartupPlatformWin::InitCommonControls() {
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = 0xFF;
  InitCommonControlsEx(&icc);
}

Text StartupPlatformWin::ProgramFilePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path that does not fit makes the API return MAX_PATH, which is 260; the text is then cut to
  // 259 characters to leave out the null.
  return wnd::FromW(path, n < MAX_PATH ? n : MAX_PATH - 1);
}

bool StartupPlatformWin::ConflictingSoftwareRunning() {
  // The null title matches any window of that class, so the class name alone decides.
  return FindWindowW(wnd::W(Text(kConflictWindowClass)), nullptr) != nullptr;
}

void StartupPlatformWin::ShowAppMessage(TextView text) { ShowAppMessageBox(nullptr, text); }

bool StartupPlatformWin::AcquireBench() { return bench_.Acquire(BenchFrontEnd::Window, TheApp().programFolder); }

void StartupPlatformWin::RunMainWindow() {
  CTesvarDlg dialog;
  // Modal: the call returns after the main window has closed, and the dialog object on the stack
  // lasts exactly that long.
  dialog.DoModal(nullptr);
}

}  // namespace tesvar
