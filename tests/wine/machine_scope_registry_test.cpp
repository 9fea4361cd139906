// Machine scope on the real registry: what is written reads back, a value
// the station did not write unlocks nothing, and the rights set on the keys
// read back as the ones meant (Wine keeps them but does not enforce them).
#include "app/win/machine_scope_registry.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

namespace tesvar {
namespace {

class MachineScopeRegistryTest : public ::testing::Test {
protected:
  void SetUp() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMachineScopeKey); }
  void TearDown() override { SetUp(); }
  RegistryMachineScope machine_;
};

// The key's own DACL as SDDL, read back from the registry.
std::wstring RightsOf(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, READ_CONTROL | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return L"";
  DWORD size = 0;
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::string buffer(size, '\0');
  std::wstring text;
  if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size) == ERROR_SUCCESS) {
    LPWSTR sddl = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &sddl, nullptr)) {
      text = sddl;
      LocalFree(sddl);
    }
  }
  RegCloseKey(key);
  return text;
}

// The same rights as the station means them, spelled as the platform spells them.
std::wstring Canonical(const wchar_t* rights) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rights, SDDL_REVISION_1, &descriptor, nullptr)) return L"?";
  LPWSTR sddl = nullptr;
  std::wstring text = L"?";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &sddl, nullptr)) {
    text = sddl;
    LocalFree(sddl);
  }
  LocalFree(descriptor);
  return text;
}

TEST_F(MachineScopeRegistryTest, ValuesReadBackAndUnsetOnesAreTheFoldersToDecide) {
  EXPECT_FALSE(machine_.Values().operatorMode.has_value());
  PasswordHash hash;
  EXPECT_EQ(machine_.ReadPassword(hash), StoredPassword::None);
  ASSERT_TRUE(machine_.WriteValue(MachineValue::OperatorMode, u"on"));
  ASSERT_TRUE(machine_.WriteValue(MachineValue::Records, u"off"));
  ASSERT_TRUE(machine_.WriteValue(MachineValue::Database, u"DSN=TesvarLine"));
  ASSERT_TRUE(machine_.WriteReleased({u"C:\\Line\\板.wqf", u"0badcafe"}));
  MachineValues values = machine_.Values();
  EXPECT_EQ(values.operatorMode, std::optional<bool>(true));
  EXPECT_EQ(values.records, std::optional<bool>(false));
  EXPECT_EQ(values.database, std::optional<Text>(u"DSN=TesvarLine"));
  ASSERT_TRUE(values.released.has_value());
  EXPECT_EQ(values.released->path, u"C:\\Line\\板.wqf");
  EXPECT_EQ(values.released->fingerprint, u"0badcafe");
  ASSERT_TRUE(machine_.WriteValue(MachineValue::OperatorMode, u""));
  EXPECT_FALSE(machine_.Values().operatorMode.has_value());

  PasswordHash made{600000, std::vector<uint8_t>(16, 7), std::vector<uint8_t>(32, 9)};
  ASSERT_TRUE(machine_.WritePassword(made));
  ASSERT_EQ(machine_.ReadPassword(hash), StoredPassword::Set);
  EXPECT_EQ(hash.salt, made.salt);
  EXPECT_EQ(hash.hash, made.hash);
}

TEST_F(MachineScopeRegistryTest, AValueTheStationDidNotWriteIsADamagedPassword) {
  ASSERT_TRUE(machine_.WriteValue(MachineValue::Records, u"on"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMachineScopeKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  const DWORD number = 1;
  const struct {
    DWORD type;
    const BYTE* data;
    DWORD bytes;
  } values[] = {
      {REG_SZ, reinterpret_cast<const BYTE*>(L"aaaaaaaaaaaaaaaa"), sizeof L"aaaaaaaaaaaaaaaa"},
      {REG_SZ, reinterpret_cast<const BYTE*>(L"pbkdf2-sha256$1$00$00"), sizeof L"pbkdf2-sha256$1$00$00"},
      {REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number},
  };
  for (const auto& v : values) {
    ASSERT_EQ(RegSetValueExW(key, L"EngineerPassword", 0, v.type, v.data, v.bytes), ERROR_SUCCESS);
    PasswordHash hash;
    EXPECT_EQ(machine_.ReadPassword(hash), StoredPassword::Damaged) << v.type;
  }
  RegCloseKey(key);
}

TEST_F(MachineScopeRegistryTest, TheKeysCarryTheRightsSetOnTheirHandles) {
  ASSERT_TRUE(machine_.WriteValue(MachineValue::OperatorMode, u"on"));
  EXPECT_EQ(RightsOf(kMachineScopeKey), Canonical(kMachineScopeRights));
  EXPECT_EQ(RightsOf(kSignInFailuresKey), Canonical(kSignInFailuresRights));
  // Protected: nothing the parent key allows is inherited.
  EXPECT_EQ(RightsOf(kMachineScopeKey).rfind(L"D:P", 0), 0u) << RightsOf(kMachineScopeKey);
  // A later write sets them again on a key whose rights were loosened.
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMachineScopeKey, 0, WRITE_DAC | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open), ERROR_SUCCESS);
  RegCloseKey(key);
  LocalFree(open);
  ASSERT_NE(RightsOf(kMachineScopeKey), Canonical(kMachineScopeRights));
  ASSERT_TRUE(machine_.WriteReleased({u"C:\\L.wqf", u"12345678"}));
  EXPECT_EQ(RightsOf(kMachineScopeKey), Canonical(kMachineScopeRights));
}

TEST_F(MachineScopeRegistryTest, WrongPasswordsAreKeptUntilAnAdministratorForgetsThem) {
  ASSERT_TRUE(machine_.WriteValue(MachineValue::OperatorMode, u"on"));
  EXPECT_TRUE(machine_.SignInFailures().empty());
  const uint64_t now = UtcNowMs();
  machine_.AddSignInFailure(now - 5);
  machine_.AddSignInFailure(now);
  machine_.AddSignInFailure(now);
  const std::vector<uint64_t> kept = machine_.SignInFailures();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front(), now - 5);
  EXPECT_EQ(kept.back(), now);
  // Another station's process sees them as well.
  EXPECT_EQ(RegistryMachineScope().SignInFailures().size(), 3u);
  machine_.ForgetSignInFailures();
  EXPECT_TRUE(machine_.SignInFailures().empty());
  machine_.AddSignInFailure(now);
  EXPECT_EQ(machine_.SignInFailures().size(), 1u) << "the key stays to count the next";
}

}  // namespace
}  // namespace tesvar
