#include "ui/win/station_message_box.h"

#include "app/tesvar_app.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {
// One hook at a time: the three boxes are shown on the UI thread and never nest.
HHOOK g_msgBoxHook = nullptr;

void RelabelButton(HWND box, int id, TextView key) {
  HWND button = GetDlgItem(box, id);
  // A box has just the buttons its flags ask for, so ids without a button are passed over.
  if (button != nullptr) SetWindowTextW(button, wnd::W(TheApp().GetLanguageText(key)));
}
}  // namespace

LRESULT CALLBACK MsgBoxButtonHook(int code, WPARAM wParam, LPARAM lParam) {
  // At this point the box and its buttons exist but the box is not yet active, so the labels can
  // be replaced in time.
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    RelabelButton(box, IDYES, u"S_YES");
    RelabelButton(box, IDNO, u"S_NO");
    RelabelButton(box, IDCANCEL, u"S_CANCEL");
    RelabelButton(box, IDOK, u"S_OK");
    // Zero lets the activation go ahead; another value would prevent it.
    return 0;
  }
  return CallNextHookEx(g_msgBoxHook, code, wParam, lParam);
}

int ShowLocalisedMessageBox(HWND owner, TextView textKey, TextView captionKey, UINT buttons) {
  return ShowLocalisedTextBox(owner, TheApp().GetLanguageText(textKey), captionKey, buttons);
}

int ShowLocalisedTextBox(HWND owner, const Text& text, TextView captionKey, UINT buttons) {
  const Text caption = TheApp().GetLanguageText(captionKey);
  // Must be set before MessageBoxW, which does not return until the box is closed. If it fails,
  // the box still appears, with the system's labels.
  g_msgBoxHook = SetWindowsHookExW(WH_CBT, &MsgBoxButtonHook, nullptr, GetCurrentThreadId());
  const int result = MessageBoxW(owner, wnd::W(text), wnd::W(caption), buttons);
  if (g_msgBoxHook != nullptr) {
    UnhookWindowsHookEx(g_msgBoxHook);
    g_msgBoxHook = nullptr;
  }
  return result;
}

void ShowAppMessageBox(HWND owner, TextView text) {
  const Text body(text);
  MessageBoxW(owner, wnd::W(body), wnd::W(ApplicationName()), MB_OK | MB_ICONEXCLAMATION);
}

Text ApplicationName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  Text name = wnd::FromW(path);
  // Keeps what lies between the last slash of either kind and the last dot: "C:\x\a.b.exe" gives
  // "a.b". The folder goes first, so a dot in a folder name does not count.
  const size_t slash = name.find_last_of(u"\\/");
  if (slash != Text::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != Text::npos) name.erase(dot);
  return name;
}

}  // namespace tesvar
