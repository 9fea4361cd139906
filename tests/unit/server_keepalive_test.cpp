/*
 * Checks how the keepalive setting is read from its text, what is derived from it, and how it
 * arrives through the production settings. ParseServerKeepalive gives no value for bad text, and
 * ReadProductionConfig then keeps the default-constructed one.
 */
#include "records/server_keepalive.h"

#include <gtest/gtest.h>

#include "core/record_config.h"
#include "fake_ini_reader.h"

namespace tesvar::records {
namespace {

TEST(ServerKeepalive, ThreeWholeNumbersOrZero) {
  // A lone 0 is the accepted way to write zeros: 0,0,0 and 30,0,3 are refused. 3600 is still taken
  // and 3601 is not, and anything after the third number refuses the whole text.
  const struct {
    const char* text;
    std::optional<ServerKeepalive> read;
  } cases[] = {
      {"30,10,3", ServerKeepalive{30, 10, 3}},
      {" 60 , 5 ,2 ", ServerKeepalive{60, 5, 2}},
      {"3600,3600,3600", ServerKeepalive{3600, 3600, 3600}},
      {"0", ServerKeepalive{0, 0, 0}},
      {" 0 ", ServerKeepalive{0, 0, 0}},
      {"", std::nullopt},
      {"30,10", std::nullopt},
      {"30,10,3,1", std::nullopt},
      {"30,10,3,", std::nullopt},
      {"30,0,3", std::nullopt},
      {"0,0,0", std::nullopt},
      {"3601,10,3", std::nullopt},
      {"-30,10,3", std::nullopt},
      {"30;10;3", std::nullopt},
      {"30,10,3s", std::nullopt},
      {"1e3,10,3", std::nullopt},
      {"99999999999,10,3", std::nullopt},
      {"30,10,3'; DROP TABLE runs; --", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseServerKeepalive(c.text), c.read) << c.text;
}

TEST(ServerKeepalive, SentDataWaitsAsLongAsTheProbes) {
  // Three probes ten seconds apart take 30 s, hence 30000 ms.
  EXPECT_EQ((ServerKeepalive{30, 10, 3}.UserTimeoutMs()), 30000u);
  EXPECT_TRUE((ServerKeepalive{0, 0, 0}.ServerDefaults()));
  // The default-constructed value is not the zero one, so a missing setting does not mean the
  // server's own timing.
  EXPECT_FALSE(ServerKeepalive{}.ServerDefaults());
}

// Shipped short; "0" restores the server's own; anything unreadable keeps
// the default rather than the server's two hours.
TEST(ServerKeepalive, SettingIniValueOrItsDefault) {
  // The last two rows hold Chinese numerals and full-width commas, which look like numbers to a
  // reader but do not parse.
  const struct {
    const char16_t* written;
    ServerKeepalive read;
  } cases[] = {{nullptr, ServerKeepalive{}},        {u"45,15,4", ServerKeepalive{45, 15, 4}},
               {u"0", ServerKeepalive{0, 0, 0}},    {u"30,10", ServerKeepalive{}},
               {u"三十,10,3", ServerKeepalive{}}, {u"30，10，3", ServerKeepalive{}}};
  for (const auto& c : cases) {
    testing::FakeIniReader ini;
    if (c.written != nullptr) ini.Set(u"Production", u"ServerKeepalive", c.written);
    EXPECT_EQ(core::ReadProductionConfig(ini, u"Setting.ini").serverKeepalive, c.read)
        << (c.written ? ToLatin1Lossy(c.written) : "absent");
  }
}

}  // namespace
}  // namespace tesvar::records
