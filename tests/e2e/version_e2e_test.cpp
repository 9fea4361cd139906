// The version from the one place in the build reaches the About box and the
// program's version resource alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version.h"
#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

// Compares the build's version constants with what a user sees in the About box and with what
// Windows reads from the executable's resource. The first test runs the station and collects the
// texts of the dialog's child windows; the second reads the template's Tesvar.exe as a file,
// without starting it. Both widen the narrow constants before comparing.
std::vector<std::wstring> ChildTexts(HWND dialog) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) {
        // The callback captures nothing, as a Windows callback must, so the vector travels through
        // the LPARAM.
        reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(WindowTextOf(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Converts char by char with no decoding, which is right for ASCII text.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// A name missing from string table 040904b0 gives an empty string. The returned length counts the
// terminator, so "Tesvar.exe" reports 11 and 10 characters are kept.
std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) return L"";
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

using VersionTest = EnglishStationTest;

TEST_F(VersionTest, AboutBoxShowsTheVersionAndTheMaker) {
  StationFolder folder("about_version");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  window.Command(ID_ABOUT);
  HWND about = station.WaitForDialogWith(IDOK);
  ASSERT_NE(about, nullptr);
  const auto texts = ChildTexts(about);
  const std::wstring versionLine = Widen(kProductName) + L", Version " + Widen(kVersionText);
  // A single control must hold the complete line; product "P" and version "1.2" need exactly "P,
  // Version 1.2".
  EXPECT_NE(std::find(texts.begin(), texts.end(), versionLine), texts.end()) << "no line " << versionLine.c_str();
  EXPECT_NE(std::find(texts.begin(), texts.end(), Widen(kCompanyName)), texts.end());
  SaveScreenshot(about, "about_version");
  // Dismisses the About box before the main window is asked to close.
  PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(VersionTest, ProgramCarriesTheVersionResource) {
  const std::wstring exe = (StationTemplateDir() / L"Tesvar.exe").wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block yields a pointer into `info`, so the buffer must outlive `fixed`.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), kVersionNumbers[0]);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), kVersionNumbers[1]);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), kVersionNumbers[2]);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), kVersionNumbers[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(VersionString(info, L"ProductVersion"), Widen(kVersionText));
  EXPECT_EQ(VersionString(info, L"CompanyName"), Widen(kCompanyName));
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"Tesvar.exe");
}

}  // namespace
}  // namespace tesvar::e2e
