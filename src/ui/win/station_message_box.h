#pragma once
// The station's message boxes. Three of them (busy warning, firmware
// question, save prompt) carry localised button labels through a CBT hook;
// all other messages use the application message box.
#include <windows.h>

#include "common/text.h"

namespace tesvar {

// Caption and text are looked up in the current language; the buttons read
// "S_YES", "S_NO", "S_CANCEL" and "S_OK" in it. Returns the button pressed.
int ShowLocalisedMessageBox(HWND owner, TextView textKey, TextView captionKey, UINT buttons);
// The same for a text already in the current language.
int ShowLocalisedTextBox(HWND owner, const Text& text, TextView captionKey, UINT buttons);

// The application message box: the application's name as caption, an
// exclamation icon and one OK button with the platform's own label.
void ShowAppMessageBox(HWND owner, TextView text);

// The program file's name without its extension; names the profile key and
// captions the application message box.
Text ApplicationName();

LRESULT CALLBACK MsgBoxButtonHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace tesvar
