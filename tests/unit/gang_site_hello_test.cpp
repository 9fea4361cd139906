/*
 * Checks the one-line hello that carries a secret, a handle, a product's fingerprint and a project
 * path, and the three comparisons that go with it. SiteHelloLine builds the line and
 * ParseSiteHello reads it back, returning nothing for a line it refuses. SameSecret, SameProduct
 * and IsGangProgram are tested as plain yes-or-no questions, with near misses among their cases.
 */
#include "gang/site_hello.h"

#include <gtest/gtest.h>

namespace tesvar::gang {
namespace {

SiteHello Approved() {
  SiteHello hello;
  // The bytes step by 37 and wrap at 256, so a swapped or dropped byte shows: 1, 38, 75 and 112
  // give 01264b70, and the eighth, 260, wraps to 04.
  for (uint8_t i = 0; i < kSiteSecretBytes; ++i) hello.secret.push_back(static_cast<uint8_t>(i * 37 + 1));
  hello.proofHandle = 0x2c4;
  hello.fingerprint = u"9f3a01bc";
  hello.project = u"C:\\Lots\\Two words \u82af\u7247.wqf";
  return hello;
}

TEST(GangSiteHello, AHelloComesBackAsItWasSentWithSpacesInItsPath) {
  const SiteHello sent = Approved();
  const std::string line = SiteHelloLine(sent);
  // The prefix is 6 characters for the word and its space, 64 for 32 bytes in hexadecimal, and 1
  // for the space after them.
  EXPECT_EQ(line.substr(0, 6 + 2 * kSiteSecretBytes + 1),
            "hello 01264b7095badf04294e7398bde2072c51769bc0e50a2f54799ec3e80d32577c ");
  const std::optional<SiteHello> back = ParseSiteHello(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->secret, sent.secret);
  EXPECT_EQ(back->proofHandle, 0x2c4u);
  EXPECT_EQ(back->fingerprint, u"9f3a01bc");
  EXPECT_EQ(back->project, sent.project);
}

TEST(GangSiteHello, WhatAConsoleMayTypeIsNoHello) {
  // 32 hexadecimal digits make 16 bytes, the 128 bits accepted at the end of this test. Cases such
  // as the odd digits change that accepted line in one place, so a refusal points at the named
  // defect. The handle of 17 digits is 2 to the power of 64, one more than 64 bits hold.
  const std::string secret16(32, 'a');
  const struct {
    const char* why;
    std::string line;
  } cases[] = {
      {"a command", "chip"},
      {"empty", ""},
      {"no project", "hello " + secret16 + " 2c4 9f3a01bc "},
      {"no fields", "hello "},
      {"secret of 120 bits", "hello " + std::string(30, 'a') + " 2c4 9f3a01bc C:\\Lot.wqf"},
      {"odd digits", "hello " + std::string(33, 'a') + " 2c4 9f3a01bc C:\\Lot.wqf"},
      {"secret not hexadecimal", "hello " + std::string(31, 'a') + "g 2c4 9f3a01bc C:\\Lot.wqf"},
      {"handle not hexadecimal", "hello " + secret16 + " 0x2c4 9f3a01bc C:\\Lot.wqf"},
      {"handle wider than 64 bits", "hello " + secret16 + " 10000000000000000 9f3a01bc C:\\Lot.wqf"},
      {"no fingerprint", "hello " + secret16 + " 2c4  C:\\Lot.wqf"},
      {"a tab in the path", "hello " + secret16 + " 2c4 9f3a01bc C:\\Lot\t.wqf"},
      {"capital word", "HELLO " + secret16 + " 2c4 9f3a01bc C:\\Lot.wqf"},
      {"too long", "hello " + secret16 + " 2c4 9f3a01bc C:\\" + std::string(kMostHelloBytes, 'x')},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseSiteHello(c.line)) << c.why;
  // The shortest secret taken: 128 bits.
  EXPECT_TRUE(ParseSiteHello("hello " + secret16 + " 2c4 9f3a01bc C:\\Lot.wqf"));
}

TEST(GangSiteHello, SecretsAreEqualOnlyWhenEveryByteIs) {
  const std::vector<uint8_t> secret = Approved().secret;
  std::vector<uint8_t> last = secret;
  last.back() ^= 1;
  std::vector<uint8_t> first = secret;
  first.front() ^= 0x80;
  const std::vector<uint8_t> shorter(secret.begin(), secret.end() - 1);
  EXPECT_TRUE(SameSecret(secret, Approved().secret));
  EXPECT_FALSE(SameSecret(secret, last));
  EXPECT_FALSE(SameSecret(secret, first));
  EXPECT_FALSE(SameSecret(secret, shorter));
  // Two empty secrets count as different, so a missing secret cannot match another missing one.
  EXPECT_FALSE(SameSecret({}, {}));
}

// Fingerprints compare without regard to letter case but over their whole length, and an empty one
// does not match even another empty one.
TEST(GangSiteHello, OnlyTheApprovedProductIsTheSame) {
  const struct {
    const char16_t* approved;
    const char16_t* loaded;
    bool same;
  } cases[] = {
      {u"9f3a01bc", u"9f3a01bc", true},
      {u"9f3a01bc", u"9F3A01BC", true},
      {u"9f3a01bc", u"9f3a01bd", false},
      {u"9f3a01bc", u"9f3a01b", false},
      {u"", u"", false},
      {u"9f3a01bc", u"", false},
      {u"", u"9f3a01bc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameProduct(c.approved, c.loaded), c.same) << static_cast<int>(&c - cases);
}

TEST(GangSiteHello, TheGangIsTheStationsOwnCommandOrGangProgram) {
  // The peer must lie in the same folder as this program; letter case and the direction of the
  // slashes do not matter. A subfolder or a copy elsewhere is refused.
  const Text own = u"C:\\Program Files\\Tesvar\\TesvarCmd.exe";
  const struct {
    const char16_t* peer;
    bool gang;
  } cases[] = {
      {u"C:\\Program Files\\Tesvar\\TesvarCmd.exe", true},
      {u"c:\\program files\\tesvar\\TESVARGANG.EXE", true},
      {u"C:/Program Files/Tesvar/TesvarGang.exe", true},
      {u"C:\\Program Files\\Tesvar\\Tesvar.exe", false},
      {u"C:\\windows\\system32\\cmd.exe", false},
      {u"C:\\Copy\\TesvarCmd.exe", false},
      {u"C:\\Program Files\\Tesvar\\Sub\\TesvarCmd.exe", false},
      {u"TesvarCmd.exe", false},
      {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGangProgram(c.peer, own), c.gang) << static_cast<int>(&c - cases);
  // Without a folder there is nothing to tie the two together, so even identical bare names are
  // refused.
  EXPECT_FALSE(IsGangProgram(u"TesvarCmd.exe", u"TesvarCmd.exe"));
}

}  // namespace
}  // namespace tesvar::gang
