// The profile store on the real registry, under the key the station uses.
#include "app/win/registry_profile_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/tesvar_app.h"
#include "app/win/named_mutex_lock.h"

namespace tesvar {
namespace {

// Runs RegistryProfileStore on the current user's registry under an application name of its own,
// and checks values both through the store and through raw registry calls. The fixture deletes
// that application's key before and after each test, so a test starts with no section. The last
// test lets three threads count into the same profile, where the named lock has to keep their
// updates apart.
constexpr char16_t kApplication[] = u"TesvarProfileTest";
// The section's key written out in full, so that the raw calls check where the store puts its
// values without asking the store.
constexpr wchar_t kSectionKey[] = L"Software\\Local AppWizard-Generated Applications\\TesvarProfileTest\\Tesvar";

class RegistryProfileStoreTest : public ::testing::Test {
protected:
  // The result is ignored because the key is normally absent here; deleting it first also clears
  // what an aborted run left behind.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications\\TesvarProfileTest"); }
  void TearDown() override { SetUp(); }
  RegistryProfileStore store_{kProfileCompanyKey, kApplication};
};

TEST_F(RegistryProfileStoreTest, ValuesRoundTripUnderTheApplicationsSection) {
  // An absent value reads as empty text, the same answer as for the empty Buzzer value stored
  // below.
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

// Queued counts are found by listing the section's values and removed one by one.
TEST_F(RegistryProfileStoreTest, ValuesAreListedAndDeletedByName) {
  EXPECT_TRUE(store_.ValueNames(kProfileSection).empty());
  EXPECT_TRUE(store_.DeleteValue(kProfileSection, u"OKCount"));  // no section yet
  // 214 characters, so listing the names must cope with more than a short fixed buffer.
  const Text longName = u"PendingCounts." + Text(200, u'7');
  for (const Text& name : {Text(u"OKCount"), Text(u"板"), longName}) {
    ASSERT_TRUE(store_.WriteString(kProfileSection, name, u"1"));
  }
  std::vector<Text> names = store_.ValueNames(kProfileSection);
  // The registry promises no order when values are enumerated, so both sides are compared sorted.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{u"OKCount", longName, u"板"}));
  EXPECT_TRUE(store_.DeleteValue(kProfileSection, longName));
  EXPECT_TRUE(store_.DeleteValue(kProfileSection, longName));  // gone already
  EXPECT_EQ(store_.ReadString(kProfileSection, longName), u"");
  names = store_.ValueNames(kProfileSection);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{u"OKCount", u"板"}));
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
  // The DWORD 7 reads as empty text, and the count then loads as 0, not 7.
  app.LoadProfile(store_);
  EXPECT_EQ(app.successCount, 0u);
}

// Two front ends, each with its own handles on the registry and the named
// lock, counting at once into one profile: no count is lost.
TEST_F(RegistryProfileStoreTest, CountsOfFrontEndsCountingAtOnceAddUp) {
  // Each thread builds its own store, lock and app, so the threads meet only through the registry
  // key and the mutex name, as separate processes would.
  const auto count = [](bool success, Text owner) {
    RegistryProfileStore store(kProfileCompanyKey, kApplication);
    NamedMutexLock lock(u"Local\\TesvarProfileTest.Counts");
    CTesvarApp app;
    app.LoadProfile(store);
    app.SetCountStore(&store, &lock, owner);
    for (int i = 0; i < 300; ++i) success ? app.CountSuccess() : app.CountFailure();
    // Other threads may still be counting at this point, so this save must not put an older total
    // back.
    app.SaveProfile(store);
  };
  std::thread window(count, true, u"window");
  std::thread command(count, true, u"command");
  std::thread failures(count, false, u"failures");
  window.join();
  command.join();
  failures.join();
  // Two threads count 300 successes each, the third 300 failures.
  EXPECT_EQ(store_.ReadString(kProfileSection, u"OKCount"), u"600");
  EXPECT_EQ(store_.ReadString(kProfileSection, u"FailCount"), u"300");
}

}  // namespace
}  // namespace tesvar
