#include "dashboard/win/token_file.h"

#include <windows.h>
#include <bcrypt.h>

#include <string>
#include <vector>

#include "common/win/scoped.h"
#include "common/win/win_text.h"
#include "dashboard/serve_options.h"

namespace tesvar::dashboard {

namespace {

// The SID of the user this process runs as.
bool CurrentUser(std::vector<BYTE>& user) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const wnd::ScopedHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, info.data(), size, &size)) return false;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
  user.assign(static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + GetLengthSid(sid));
  return true;
}

// A DACL of one entry, the user's, that inherits nothing from the folder.
struct OwnerOnly {
  std::vector<BYTE> user;
  std::vector<BYTE> acl;
  SECURITY_DESCRIPTOR descriptor{};

  bool Make() {
    if (!CurrentUser(user)) return false;
    acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + user.size());
    const PACL list = reinterpret_cast<PACL>(acl.data());
    return InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) &&
           AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, user.data()) &&
           InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorOwner(&descriptor, user.data(), FALSE) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
           SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
};

}  // namespace

NewTokenFile WriteNewTokenFile(const Text& path, uint32_t& error) {
  std::vector<uint8_t> random(kNewTokenBytes);
  if (BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    error = ERROR_GEN_FAILURE;
    return NewTokenFile::Failed;
  }
  OwnerOnly rights;
  if (!rights.Make()) {
    error = GetLastError();
    return NewTokenFile::Failed;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &rights.descriptor, FALSE};
  // CREATE_NEW never opens what is there, a planted link included.
  const HANDLE raw = CreateFileW(wnd::W(path), GENERIC_WRITE | DELETE, 0, &attributes, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    SecureZeroMemory(random.data(), random.size());
    error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewTokenFile::Exists : NewTokenFile::Failed;
  }
  const wnd::ScopedHandle file(raw);
  std::string line = TokenText(random) + "\r\n";
  SecureZeroMemory(random.data(), random.size());
  DWORD written = 0;
  const bool ok = WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                  written == line.size() && FlushFileBuffers(file.Get());
  error = ok ? ERROR_SUCCESS : GetLastError();
  SecureZeroMemory(line.data(), line.size());
  if (!ok) {
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(file.Get(), FileDispositionInfo, &remove, sizeof remove);
  }
  return ok ? NewTokenFile::Written : NewTokenFile::Failed;
}

}  // namespace tesvar::dashboard
