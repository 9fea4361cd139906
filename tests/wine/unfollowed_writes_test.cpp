// What the installer does as the system account in folders where users may
// make links: the records' folder and Setting.ini are taken as themselves,
// never as where a link made in their place leads.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "config/win/settings_file_merge.h"
#include "core/win/installer_data_folder.h"
#include "core/win/record_setup.h"
#include "made_link.h"

namespace tesvar {
namespace {

std::wstring Scratch(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
  return folder;
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc) << bytes;
}

Text T(const std::wstring& path) { return Text(path.begin(), path.end()); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder the installer must not reach through a link: one file in it.
struct Target {
  std::wstring folder = Scratch(L"tesvar-target");
  std::wstring file = folder + L"\\service.ini";
  Target() {
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteAll(file, "[Service]\r\nKey=1\r\n");
  }
  ~Target() {
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
  }
  // Nothing made in it, its file as it was.
  void ExpectUntouched() const {
    EXPECT_EQ(ReadAll(file), "[Service]\r\nKey=1\r\n");
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int entries = 0;
    do {
      if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") ++entries;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(entries, 1) << "something was made where the link leads";
  }
};

std::string DaclText(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  LPSTR text = nullptr;
  std::string result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

// Whether this platform keeps a folder's rights at all (Wine 8 answers a
// descriptor made from the Unix mode bits), asked with the platform's call.
bool PlatformKeepsFolderRights(const std::wstring& probe) {
  CreateDirectoryW(probe.c_str(), nullptr);
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedFolderRights, SDDL_REVISION_1, &wanted, nullptr);
  SetFileSecurityW(probe.c_str(), DACL_SECURITY_INFORMATION, wanted);
  LocalFree(wanted);
  const bool kept = DaclText(probe).find("0x1301bf;;;BU") != std::string::npos;
  RemoveDirectoryW(probe.c_str());
  return kept;
}

TEST(UnfollowedWrites, TheRecordsFolderIsMadeOrTakenAsItselfAndGivenItsRights) {
  struct Case {
    const char* name;
    bool existing;
  };
  for (const Case c : {Case{"made by the installer", false}, Case{"there already", true}}) {
    const std::wstring folder = Scratch(L"tesvar-data");
    RemoveDirectoryW(folder.c_str());
    if (c.existing) {
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << c.name;
    }
    const DataFolderOutcome outcome = ShareDataFolderByHandle(T(folder));
    EXPECT_EQ(outcome.result, DataFolderResult::Shared) << c.name << ": " << outcome.error << " " << outcome.owner;
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << c.name;
    const std::string dacl = DaclText(folder);
    RemoveDirectoryW(folder.c_str());
    if (!PlatformKeepsFolderRights(Scratch(L"tesvar-probe"))) {
      std::cout << "[ note ] this platform keeps no folder rights; read back: " << dacl << "\n";
      continue;
    }
    // Read back from the folder: exactly the shared rights, protected.
    EXPECT_EQ(dacl, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)") << c.name;
  }
}

TEST(UnfollowedWrites, ALinkInPlaceOfTheRecordsFolderStopsTheInstallerAndLeavesItsTargetAlone) {
  const Target target;
  const std::wstring folder = Scratch(L"tesvar-linked-data");
  ASSERT_TRUE(test::MakeLink(target.folder, folder, true)) << "the test cannot make a link here";
  const DataFolderOutcome outcome = ShareDataFolderByHandle(T(folder));
  test::RemoveLink(folder);
  EXPECT_EQ(outcome.result, DataFolderResult::Link);
  target.ExpectUntouched();
}

// A link whose folder is gone: the installer never makes the folder it
// names (Windows opens such a link as itself; Wine cannot open it at all).
TEST(UnfollowedWrites, ALinkToAFolderThatIsGoneNeverMakesIt) {
  const std::wstring gone = Scratch(L"tesvar-gone");
  const std::wstring folder = Scratch(L"tesvar-dangling-data");
  ASSERT_TRUE(CreateDirectoryW(gone.c_str(), nullptr));
  ASSERT_TRUE(test::MakeLink(gone, folder, true)) << "the test cannot make a link here";
  ASSERT_TRUE(RemoveDirectoryW(gone.c_str()));
  const DataFolderOutcome outcome = ShareDataFolderByHandle(T(folder));
  const bool made = Exists(gone);
  test::RemoveLink(folder);
  RemoveDirectoryW(gone.c_str());
  EXPECT_NE(outcome.result, DataFolderResult::Shared);
  EXPECT_FALSE(made) << "the folder the link names was made";
}

TEST(UnfollowedWrites, AFileInPlaceOfTheRecordsFolderIsNoFolder) {
  const std::wstring folder = Scratch(L"tesvar-file-data");
  WriteAll(folder, "not a folder");
  const DataFolderOutcome outcome = ShareDataFolderByHandle(T(folder));
  EXPECT_EQ(ReadAll(folder), "not a folder");
  DeleteFileW(folder.c_str());
  EXPECT_EQ(outcome.result, DataFolderResult::Failed);
  EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_DIRECTORY));
}

// Who may own the folder the installer shares: whoever could change its
// rights anyway, never an ordinary user or group.
TEST(UnfollowedWrites, OnlyAnAdministratorsFolderIsShared) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
  CloseHandle(token);
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD adminSize = sizeof administrators;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &adminSize));
  BOOL admin = FALSE;
  ASSERT_TRUE(CheckTokenMembership(nullptr, administrators, &admin));
  LPSTR self = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &self));
  const std::string selfText = self;
  LocalFree(self);
  struct Case {
    std::string sid;
    bool trusted;
  };
  const Case cases[] = {
      {"S-1-5-18", true},                        // SYSTEM
      {"S-1-5-32-544", true},                    // Administrators
      {"S-1-5-32-545", false},                   // Users
      {"S-1-1-0", false},                        // Everyone
      {"S-1-5-11", false},                       // Authenticated Users
      {"S-1-3-0", false},                        // Creator Owner
      {"S-1-5-21-1004336348-1177238915-682003330-1001", false},  // another account
      {selfText, admin != FALSE},
  };
  for (const Case& c : cases) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA(c.sid.c_str(), &sid)) << c.sid;
    EXPECT_EQ(IsTrustedFolderOwner(sid), c.trusted) << c.sid;
    LocalFree(sid);
  }
  EXPECT_FALSE(IsTrustedFolderOwner(nullptr));
}

// A settings file as the station keeps it: UTF-16 LE with its mark.
std::string Utf16File(const char* text) {
  std::string bytes = "\xFF\xFE";
  for (const char* c = text; *c != '\0'; ++c) bytes += std::string{*c, '\0'};
  return bytes;
}

// Setting.ini, the shipped file or the backup's name as a link to a file
// elsewhere: the merge reads nothing through it (the system account would
// copy what it leads to into Setting.ini and its backup), writes nothing
// anywhere, and names the link; a link under the backup's name is never
// opened, so the backup cannot be written.
TEST(UnfollowedWrites, TheSettingsMergeNeverReadsOrWritesThroughALink) {
  const std::string old = Utf16File("[C]\r\nA=1\r\n");
  const std::string shipped = Utf16File("[C]\r\nA=1\r\nB=2\r\n");
  enum class Linked { Installed, Shipped, Backup };
  for (const Linked linked : {Linked::Installed, Linked::Shipped, Linked::Backup}) {
    const int which = static_cast<int>(linked);
    const std::wstring folder = Scratch(L"tesvar-merge");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring installed = folder + L"\\Setting.ini";
    const std::wstring shippedPath = folder + L"\\Setting.shipped.ini";
    const std::wstring backup = folder + L"\\Setting.ini.1.0.0.bak";
    const std::wstring elsewhere = Scratch(L"tesvar-elsewhere.ini");
    const std::string elsewhereBytes = linked == Linked::Shipped ? shipped : old;
    WriteAll(elsewhere, elsewhereBytes);
    const std::wstring link = linked == Linked::Installed ? installed : linked == Linked::Shipped ? shippedPath : backup;
    if (linked != Linked::Installed) WriteAll(installed, old);
    if (linked != Linked::Shipped) WriteAll(shippedPath, shipped);
    ASSERT_TRUE(test::MakeLink(elsewhere, link, false)) << which << ": the test cannot make a link here";

    const SettingsMergeOutcome outcome = MergeSettingsFile(T(installed), T(shippedPath), T(backup));
    const std::string elsewhereAfter = ReadAll(elsewhere);
    const std::string installedAfter = ReadAll(installed);
    const bool backedUp = linked != Linked::Backup && Exists(backup);
    test::RemoveLink(link);
    for (const std::wstring& file : {elsewhere, installed, shippedPath, backup}) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());

    if (linked == Linked::Backup) {
      EXPECT_EQ(outcome.result, SettingsMergeResult::CannotBackUp) << which;
    } else {
      EXPECT_EQ(outcome.result, SettingsMergeResult::Link) << which;
      EXPECT_EQ(outcome.linkPath, T(link)) << which;
    }
    EXPECT_EQ(elsewhereAfter, elsewhereBytes) << which << ": written through the link";
    EXPECT_EQ(installedAfter, old) << which << ": Setting.ini changed";
    EXPECT_FALSE(backedUp) << which << ": a backup was made";
  }
}

// Written through the handle that was read, the merge still does what it did.
TEST(UnfollowedWrites, TheSettingsMergeRewritesSettingIniInPlaceAndKeepsTheOldBytes) {
  const std::string old = Utf16File("[C]\r\nA=1\r\n");
  const std::wstring folder = Scratch(L"tesvar-merge-plain");
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring installed = folder + L"\\Setting.ini";
  const std::wstring shipped = folder + L"\\Setting.shipped.ini";
  const std::wstring backup = folder + L"\\Setting.ini.1.0.0.bak";
  WriteAll(installed, old);
  WriteAll(shipped, Utf16File("[C]\r\nA=2\r\nB=2\r\n[D]\r\nE=3\r\n"));
  const SettingsMergeOutcome outcome = MergeSettingsFile(T(installed), T(shipped), T(backup));
  const std::string merged = ReadAll(installed);
  const std::string kept = ReadAll(backup);
  const SettingsMergeOutcome again = MergeSettingsFile(T(installed), T(shipped), T(backup + L"2"));
  for (const std::wstring& file : {installed, shipped, backup}) DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
  EXPECT_EQ(outcome.result, SettingsMergeResult::Merged);
  EXPECT_EQ(outcome.addedKeys, 1u);
  EXPECT_EQ(outcome.addedSections, 1u);
  EXPECT_EQ(kept, old);
  EXPECT_EQ(merged.substr(0, old.size()), old);
  EXPECT_NE(merged.find(Utf16File("B=2").substr(2)), std::string::npos);
  EXPECT_NE(merged.find(Utf16File("E=3").substr(2)), std::string::npos);
  EXPECT_EQ(merged.find(Utf16File("A=2").substr(2)), std::string::npos) << "an edited value was replaced";
  EXPECT_EQ(again.result, SettingsMergeResult::UpToDate);
}

}  // namespace
}  // namespace tesvar
