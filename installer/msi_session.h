#pragma once
// What the station's custom actions ask of the installer session that runs
// them: a property's text, and a line for its log or a box for the user.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

namespace tesvar::installer {

// Empty when the property is unset or cannot be read.
std::wstring Property(MSIHANDLE install, const wchar_t* name);
int Tell(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text);
inline void Log(MSIHANDLE install, const std::wstring& text) { Tell(install, INSTALLMESSAGE_INFO, text); }

}  // namespace tesvar::installer
