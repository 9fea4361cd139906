// Where the station's records may be: never an SQLite file on a network
// path, whose locking cannot be trusted.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "common/utf8_text.h"
#include "core/win/record_setup.h"

namespace tesvar {
namespace {

TEST(RecordSetup, NetworkPathsAreKnownWhateverTheirSpelling) {
  const std::pair<Text, bool> cases[] = {
      {u"\\\\server\\share\\Production.db", true},
      {u"//server/share/Production.db", true},
      {u"\\\\?\\UNC\\server\\share\\Production.db", true},
      {u"\\\\?\\unc\\server\\share\\Production.db", true},
      {u"C:\\ProgramData\\Tesvar\\Production.db", false},
      {u"\\\\?\\C:\\ProgramData\\Tesvar\\Production.db", false},
      {u"\\\\.\\C:\\Production.db", false},
      {u"Production.db", false},
      {u"", false},
  };
  for (const auto& [path, network] : cases) {
    EXPECT_EQ(IsNetworkPath(path), network) << ToUtf8(path);
  }
}

TEST(RecordSetup, DatabasePathsAreTakenFromTheStationFolderNeverFromTheCurrentOne) {
  SetEnvironmentVariableW(L"TESVAR_TEST_RECORDS", L"D:\\Line records");
  const Text station = u"C:\\Program Files\\Tesvar";
  struct Case {
    Text configured;
    bool resolved;
    Text path;
  };
  const Case cases[] = {
      {u"Production.db", true, u"C:\\Program Files\\Tesvar\\Production.db"},
      {u"records\\..\\..\\Shared\\Production.db", true, u"C:\\Program Files\\Shared\\Production.db"},
      {u"E:\\Records\\Production.db", true, u"E:\\Records\\Production.db"},
      {u"%TESVAR_TEST_RECORDS%\\Production.db", true, u"D:\\Line records\\Production.db"},
      {u"%TESVAR_NO_SUCH_VARIABLE%\\x.db", true, u"C:\\Program Files\\Tesvar\\%TESVAR_NO_SUCH_VARIABLE%\\x.db"},
      {u"D:Production.db", false, u""},
      {u"\\Production.db", false, u""},
  };
  for (const Case& c : cases) {
    Text path;
    EXPECT_EQ(ResolveDatabasePath(c.configured, station, path), c.resolved) << ToUtf8(c.configured);
    if (c.resolved) {
      EXPECT_EQ(ToUtf8(path), ToUtf8(c.path)) << ToUtf8(c.configured);
    }
  }
  // Started from another folder, the same setting names the same file.
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  Text fromHere, fromThere;
  ASSERT_TRUE(ResolveDatabasePath(u"Production.db", station, fromHere));
  SetCurrentDirectoryW(L"C:\\windows");
  ASSERT_TRUE(ResolveDatabasePath(u"Production.db", station, fromThere));
  SetCurrentDirectoryW(before);
  EXPECT_EQ(fromHere, fromThere);
}

// What BUILTIN\\Users may do by an ACL, and how it is inherited.
void UsersRights(PACL dacl, ACCESS_MASK& mask, BYTE& flags) {
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof users;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size));
  mask = 0;
  flags = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (!EqualSid(const_cast<DWORD*>(&allowed->SidStart), users)) continue;
    mask |= allowed->Mask;
    flags |= allowed->Header.AceFlags;
  }
}

// What BUILTIN\\Users may do in the folder, read back from the folder
// itself; `answered` is the DACL read back, for the failure's message.
void FolderUsersRights(const std::wstring& folder, ACCESS_MASK& mask, BYTE& flags, std::string& answered) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  LPWSTR text = nullptr;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    const std::wstring wide(text);
    answered = ToUtf8(Text(wide.begin(), wide.end()));
    LocalFree(text);
  }
  if (dacl != nullptr) UsersRights(dacl, mask, flags);
  LocalFree(descriptor);
  ASSERT_NE(dacl, nullptr) << "the folder has no DACL: everyone may do anything in it";
}

// Whether this platform keeps the rights a folder is given: Wine 8 keeps no
// security descriptor of a file and answers one made from the Unix mode bits.
// Asked of a folder given the station's rights by the platform's own call,
// so that it says nothing about the station's code.
bool PlatformKeepsFolderRights() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"tesvar-probe-" + std::to_wstring(GetCurrentProcessId());
  RemoveDirectoryW(folder.c_str());
  PSECURITY_DESCRIPTOR wanted = nullptr;
  if (!CreateDirectoryW(folder.c_str(), nullptr) ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedFolderRights, SDDL_REVISION_1, &wanted, nullptr)) {
    return false;
  }
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, dacl, nullptr);
  LocalFree(wanted);
  ACCESS_MASK mask = 0;
  BYTE flags = 0;
  std::string answered;
  FolderUsersRights(folder, mask, flags, answered);
  RemoveDirectoryW(folder.c_str());
  return mask == 0x1301bfu;
}

constexpr const char* kNotKept =
    "this platform keeps no rights given to a folder (Wine 8 answers a descriptor made from the Unix mode bits): "
    "the rights read back from the folder are checked where descriptors are kept";

// The rights are read back from the folder, never tried: no platform here
// runs the station as a second user.
TEST(RecordSetup, TheRecordsFolderGivesEveryUserOfTheComputerModifyRights) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedFolderRights, SDDL_REVISION_1, &descriptor,
                                                                   nullptr));
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl != nullptr);
  ACCESS_MASK mask = 0;
  BYTE flags = 0;
  UsersRights(dacl, mask, flags);
  LocalFree(descriptor);
  // Modify: read, write, execute and delete, on the folder and inherited
  // by its files and folders; never the right to change the rights.
  EXPECT_EQ(mask, 0x1301bfu);
  EXPECT_EQ(flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(mask & (WRITE_DAC | WRITE_OWNER), 0u);

  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"tesvar-shared-" + std::to_wstring(GetCurrentProcessId());
  RemoveDirectoryW(folder.c_str());
  const records::StoreStatus made = CreateSharedFolder(Text(folder.begin(), folder.end()));
  ASSERT_TRUE(made.Ok()) << made.reason;
  EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(CreateSharedFolder(Text(folder.begin(), folder.end())).Ok());
  mask = 0;
  flags = 0;
  std::string answered;
  FolderUsersRights(folder, mask, flags, answered);
  RemoveDirectoryW(folder.c_str());
  if (!PlatformKeepsFolderRights()) GTEST_SKIP() << kNotKept;
  EXPECT_EQ(mask, 0x1301bfu) << answered;
  EXPECT_EQ(flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
      << answered;
}

}  // namespace
}  // namespace tesvar
