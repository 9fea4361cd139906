#pragma once
// Machine scope in HKLM\SOFTWARE\Tesvar\Operator (the 64-bit view, so the
// 32-bit and 64-bit stations share it). Users may only read the key; its
// subkey SignInFailures lets them add a subkey per wrong password and
// nothing else, so any front end can slow guessing and none can undo it.
#include "app/machine_scope.h"

namespace tesvar {

inline constexpr wchar_t kMachineScopeKey[] = L"SOFTWARE\\Tesvar\\Operator";
inline constexpr wchar_t kSignInFailuresKey[] = L"SOFTWARE\\Tesvar\\Operator\\SignInFailures";
// Set on the key's handle at every write: full control for SYSTEM and the
// administrators, read for Users, inherited by the subkeys.
inline constexpr wchar_t kMachineScopeRights[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)";
// Users may create subkeys (0x4) but not delete them; the subkeys they make
// give their owner (S-1-3-4, owner rights) read only, so the creator cannot
// take the right to delete one either.
inline constexpr wchar_t kSignInFailuresRights[] =
    L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)(A;;0x4;;;BU)(A;CIIO;KR;;;S-1-3-4)";

class RegistryMachineScope final : public IMachineScope {
public:
  MachineValues Values() const override;
  StoredPassword ReadPassword(PasswordHash& hash) const override;
  bool Elevated() const override;
  bool WritePassword(const PasswordHash& hash) override;
  bool WriteReleased(const ReleasedProject& project) override;
  bool WriteValue(MachineValue which, TextView value) override;
  std::vector<uint64_t> SignInFailures() const override;
  void AddSignInFailure(uint64_t utcMs) override;
  void ForgetSignInFailures() override;
};

// Milliseconds since 1970 (UTC), the throttle's clock.
uint64_t UtcNowMs();

}  // namespace tesvar
