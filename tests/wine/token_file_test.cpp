// serve --new-token: the file holds a token the dashboard takes, and only
// the user who made it may open it. The rights are read back from the file.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/win/whole_file.h"
#include "dashboard/serve_options.h"
#include "dashboard/win/token_file.h"

namespace tesvar {
namespace {

std::wstring TempPath(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
}

Text AsText(const std::wstring& wide) { return Text(wide.begin(), wide.end()); }

std::vector<BYTE> CurrentUserSid() {
  HANDLE token = nullptr;
  std::vector<BYTE> info;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    info.resize(size);
    if (!GetTokenInformation(token, TokenUser, info.data(), size, &size)) info.clear();
    CloseHandle(token);
  }
  if (info.empty()) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string out(text);
  LocalFree(text);
  return out;
}

TEST(NewTokenFile, OnlyItsUserMayOpenItAndTheDashboardTakesIt) {
  const std::wstring path = TempPath(L"tesvar-token-");
  DeleteFileW(path.c_str());
  uint32_t error = 0;
  ASSERT_EQ(dashboard::WriteNewTokenFile(AsText(path), error), dashboard::NewTokenFile::Written) << error;
  const std::optional<std::string> bytes = ReadWholeFile(AsText(path), 4096);
  ASSERT_TRUE(bytes);
  std::string token;
  EXPECT_EQ(dashboard::ReadToken(*bytes, token), dashboard::TokenStatus::Ok) << *bytes;
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(*bytes, token + "\r\n");

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  std::vector<BYTE> user = CurrentUserSid();
  ASSERT_FALSE(user.empty());
  ASSERT_NE(dacl, nullptr) << "no DACL: everyone may open the file";
  EXPECT_TRUE(EqualSid(owner, user.data())) << SidText(owner);
  DWORD userAllowed = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // Nobody but the user is let in, by any group. Wine keeps no descriptor
    // and answers one made from the Unix mode bits, which always lists the
    // system itself; the station's own DACL holds the user alone.
    if (SidText(sid) == "S-1-5-18") continue;
    EXPECT_TRUE(EqualSid(sid, user.data())) << SidText(sid) << " may open the token file";
    if (EqualSid(sid, user.data())) userAllowed |= allowed->Mask;
  }
  EXPECT_EQ(userAllowed & (FILE_GENERIC_READ & ~SYNCHRONIZE), FILE_GENERIC_READ & ~SYNCHRONIZE);
  LocalFree(descriptor);

  // A second token is never written over the first.
  EXPECT_EQ(dashboard::WriteNewTokenFile(AsText(path), error), dashboard::NewTokenFile::Exists);
  EXPECT_EQ(ReadWholeFile(AsText(path), 4096), bytes);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(NewTokenFile, EveryTokenIsNew) {
  const std::wstring first = TempPath(L"tesvar-token-a-");
  const std::wstring second = TempPath(L"tesvar-token-b-");
  DeleteFileW(first.c_str());
  DeleteFileW(second.c_str());
  uint32_t error = 0;
  ASSERT_EQ(dashboard::WriteNewTokenFile(AsText(first), error), dashboard::NewTokenFile::Written);
  ASSERT_EQ(dashboard::WriteNewTokenFile(AsText(second), error), dashboard::NewTokenFile::Written);
  EXPECT_NE(ReadWholeFile(AsText(first), 4096), ReadWholeFile(AsText(second), 4096));
  DeleteFileW(first.c_str());
  DeleteFileW(second.c_str());
}

// A link planted where the token is to go, to a file someone wants
// written over, is not followed: the file keeps what it held.
TEST(NewTokenFile, ALinkAtThePathIsNotFollowed) {
  const std::wstring link = TempPath(L"tesvar-token-link-");
  const std::wstring target = TempPath(L"tesvar-token-target-");
  DeleteFileW(link.c_str());
  const HANDLE made = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(made, "kept", 4, &written, nullptr);
  CloseHandle(made);
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) {
    DeleteFileW(target.c_str());
    GTEST_SKIP() << "this platform made no symbolic link (" << GetLastError() << ")";
  }
  uint32_t error = 0;
  const dashboard::NewTokenFile result = dashboard::WriteNewTokenFile(AsText(link), error);
  EXPECT_EQ(ReadWholeFile(AsText(target), 4096), std::optional<std::string>("kept"));
  // Windows refuses the name that exists; Wine 8 puts a file of its own in
  // the link's place. Either way the token never reaches the target.
  EXPECT_TRUE(result == dashboard::NewTokenFile::Exists || result == dashboard::NewTokenFile::Written) << error;
  DeleteFileW(link.c_str());
  DeleteFileW(target.c_str());
}

// An unwritable place is a failure with the system's reason, and leaves nothing.
TEST(NewTokenFile, AFolderThatIsNotThereIsAFailure) {
  const std::wstring path = TempPath(L"tesvar-no-folder-") + L"\\token.txt";
  uint32_t error = 0;
  EXPECT_EQ(dashboard::WriteNewTokenFile(AsText(path), error), dashboard::NewTokenFile::Failed);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tesvar
