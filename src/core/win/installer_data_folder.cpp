/*
 * Makes or takes over a folder and gives it the shared rights, working through one open handle.
 * ShareDataFolderByHandle creates the directory with closed rights, opens it, then checks its
 * placement, its directory attribute and its owner in turn; the rights are replaced only after
 * these pass. IsTrustedFolderOwner answers the owner question with the help of the process token,
 * and an early return after the opening leaves the folder's rights as they stood.
 */
#include "core/win/installer_data_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "common/win/unfollowed_open.h"
#include "core/win/record_setup.h"

namespace tesvar {

namespace {

// While it is made, only the system and administrators may touch it: no
// user can swap it between its making and its opening.
constexpr wchar_t kMakingRights[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// Frees with LocalFree, as descriptors from the SDDL conversion and GetSecurityInfo require; a
// null value is harmless, so an early return needs no cleanup.
struct LocalDescriptor {
  PSECURITY_DESCRIPTOR value = nullptr;
  ~LocalDescriptor() { LocalFree(value); }
};

DataFolderOutcome Failure(DWORD error) { return {DataFolderResult::Failed, error, {}}; }

std::vector<BYTE> TokenUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const wnd::ScopedHandle owned(token);
  DWORD size = 0;
  // Sizing call: it is expected to fail and only fills in `size`, which stays 0 if the length
  // could not be learned.
  GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

bool RunsAsAdministrator() {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  BOOL member = FALSE;
  // A null token means the caller's own. Membership counts only while the group is enabled, so an
  // administrator running unelevated under UAC gives false.
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
         CheckTokenMembership(nullptr, administrators, &member) && member;
}

std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string owned(text);
  LocalFree(text);
  return owned;
}

}  // namespace

bool IsTrustedFolderOwner(PSID owner) {
  if (owner == nullptr || !IsValidSid(owner)) return false;
  if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) return true;
  const std::vector<BYTE> user = TokenUser();
  if (user.empty()) return false;
  const auto* self = reinterpret_cast<const TOKEN_USER*>(user.data());
  return EqualSid(owner, self->User.Sid) && RunsAsAdministrator();
}

DataFolderOutcome ShareDataFolderByHandle(const Text& folder) {
  const std::wstring path(folder.begin(), folder.end());
  LocalDescriptor making;
  LocalDescriptor shared;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMakingRights, SDDL_REVISION_1, &making.value, nullptr) ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedFolderRights, SDDL_REVISION_1, &shared.value,
                                                            nullptr)) {
    return Failure(GetLastError());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, making.value, FALSE};
  // The attributes apply only to a new folder; one already there keeps its present rights, and the
  // checks below decide whether it is taken.
  if (!CreateDirectoryW(path.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Failure(GetLastError());
  }
  // No delete sharing: while it is held, nobody renames or removes it.
  DWORD error = ERROR_SUCCESS;
  const wnd::ScopedHandle handle =
      wnd::OpenUnfollowed(path, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          OPEN_EXISTING, error);
  if (!handle) return Failure(error);
  if (wnd::PlacementOf(handle.Get(), path) != wnd::Placement::InPlace) return {DataFolderResult::Link, 0, {}};
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.Get(), &information)) return Failure(GetLastError());
  // A plain file of that name also makes the creation report ERROR_ALREADY_EXISTS, so the type is
  // checked here.
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Failure(ERROR_DIRECTORY);

  PSID owner = nullptr;
  // `owner` will point into this descriptor, which must therefore live until SidText has copied
  // the SID as text.
  LocalDescriptor current;
  error = GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &current.value);
  if (error != ERROR_SUCCESS) return Failure(error);
  if (!IsTrustedFolderOwner(owner)) return {DataFolderResult::UntrustedOwner, 0, SidText(owner)};

  // On the handle alone (the descriptor's "P" keeps out what the parent
  // passes on): SetSecurityInfo would also rewrite what is in the folder,
  // where every user may have made links of their own.
  if (!SetKernelObjectSecurity(handle.Get(), DACL_SECURITY_INFORMATION, shared.value)) {
    return Failure(GetLastError());
  }
  return {DataFolderResult::Shared, 0, {}};
}

}  // namespace tesvar
