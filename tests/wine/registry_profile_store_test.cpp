// The profile store on the real registry, under the key the station uses.
#include "app/win/registry_profile_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "app/tesvar_app.h"

namespace tesvar {
namespace {

constexpr char16_t kApplication[] = u"TesvarProfileTest";
constexpr wchar_t kSectionKey[] = L"Software\\Local AppWizard-Generated Applications\\TesvarProfileTest\\Tesvar";

class RegistryProfileStoreTest : public ::testing::Test {
protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications\\TesvarProfileTest"); }
  void TearDown() override { SetUp(); }
  RegistryProfileStore store_{kProfileCompanyKey, kApplication};
};

TEST_F(RegistryProfileStoreTest, ValuesRoundTripUnderTheApplicationsSection) {
  EXPECT_EQ(store_.ReadString(kProfileSection, u"OKCount"), u"");
  ASSERT_TRUE(store_.WriteString(kProfileSection, u"CurrentFile", u"C:\\Work\\板.wqf"));
  ASSERT_TRUE(store_.WriteString(kProfileSection, u"Buzzer", u""));
  EXPECT_EQ(store_.ReadString(kProfileSection, u"CurrentFile"), u"C:\\Work\\板.wqf");
  EXPECT_EQ(store_.ReadString(kProfileSection, u"Buzzer"), u"");

  wchar_t raw[64] = {};
  DWORD bytes = sizeof raw;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kSectionKey, L"CurrentFile", RRF_RT_REG_SZ, nullptr, raw, &bytes),
            ERROR_SUCCESS);
  EXPECT_STREQ(raw, L"C:\\Work\\板.wqf");
}

TEST_F(RegistryProfileStoreTest, ValuesOfAnotherTypeReadAsAbsent) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSectionKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExW(key, L"OKCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  EXPECT_EQ(store_.ReadString(kProfileSection, u"OKCount"), u"");

  CTesvarApp app;
  app.LoadProfile(store_);
  EXPECT_EQ(app.successCount, 0u);
}

}  // namespace
}  // namespace tesvar
