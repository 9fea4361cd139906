// Olvo.dll stand-in: the cipher round-trips any text, its output is
// printable ASCII, and it refuses what it cannot authenticate.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/sim_bench.h"

using namespace tesvar::devices;
using namespace simtest;

namespace {

// Sixteen printable characters without a space. The tests below show that 15 or 17 characters, or
// a space among the 16, get the key refused.
constexpr char16_t kKey[] = u"k7q2m9x4w1z8c5v3";

// Borrows the exports of the library set that the bench keeps loaded; the reference stays valid
// because the bench is a function-local static.
class OlvoTest : public ::testing::Test {
 protected:
  const sim::OlvoExports& olvo = Bench::Get().Libs().olvo;

  // Init and DeAes as the station calls them; the buffer as it was left.
  std::vector<char> DecryptRaw(const std::u16string& cipher, const char16_t* key, int32_t& init, int32_t& deAes) {
    // A positive result is the size of the buffer DeAes writes to. When Init refuses, DeAes is not
    // called, its result stays 0 and the returned buffer is empty.
    init = olvo.Init(cipher.c_str(), kCipherInitValue, kCipherDecrypt);
    deAes = 0;
    std::vector<char> buffer(init > 0 ? init : 0, '\0');
    if (init > 0) deAes = olvo.DeAes(key, buffer.data());
    return buffer;
  }
};

// Converts in two passes: the first call has no output buffer and only asks for the byte count.
// Characters the machine's code page lacks are replaced, so the tests compare decrypted bytes with
// this result and not with the UTF-16 original.
std::string Ansi(const std::u16string& text) {
  // WideCharToMultiByte fails for a length of 0, so empty text is answered here.
  if (text.empty()) return {};
  // On Windows wchar_t is 16 bits wide like char16_t, so the cast leaves the code units as they
  // are.
  auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
  int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The text whose ANSI-code-page bytes are `bytes`.
std::u16string FromAnsi(const std::string& bytes) {
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string text(n, u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<wchar_t*>(text.data()),
                      n);
  return text;
}

// Turns each byte into one UTF-16 unit without decoding, which is right only for bytes below 0x80.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Cipher text may contain newlines; this gives the same characters as one unbroken line.
std::u16string WithoutLineEnds(const std::string& text) {
  std::string compact = text;
  compact.erase(std::remove(compact.begin(), compact.end(), '\n'), compact.end());
  return Widen(compact);
}

// The limit counts UTF-16 units, not bytes, so the text ends at or just past 65536 units. The
// running number makes each line different.
std::u16string LargeText() {
  std::u16string text;
  for (int i = 0; text.size() < 64 * 1024; ++i) text += u"Key" + Widen(std::to_string(i)) + u" = 值\n";
  return text;
}

// Each text is encrypted once and decrypted twice, first with the newlines taken out and then as
// written, and both must give the same bytes. The ASSERTs come before each optional is
// dereferenced.
TEST_F(OlvoTest, RoundTripsAnyTextThroughPrintableCipherText) {
  struct Case {
    const char* name;
    std::u16string plain;
  } cases[] = {
      {"ASCII project", u"[Setting]\nManufacturerCode = 0123456789ABCDEF\nSerialNumber = 1\n"},
      {"Chinese text", u"[設定]\n說明 = 燒錄並上鎖\n"},
      // Big5 bytes of the button caption: high bytes and ASCII trail bytes,
      // whatever the code page of the test machine is.
      {"Chinese in the ANSI code page", FromAnsi("Caption = \xbf\x4e\xbf\xfd\xa8\xc3\xa4\x57\xc2\xea\n")},
      {"Western accents", u"Caf\u00e9 \u00fcber\n"},
      {"empty", u""},
      {"64 KiB", LargeText()},
  };
  for (const Case& c : cases) {
    std::optional<std::string> cipher = sim::CipherEncrypt(olvo, c.plain, kKey);
    ASSERT_TRUE(cipher) << c.name;
    EXPECT_TRUE(std::all_of(cipher->begin(), cipher->end(), [](char ch) { return ch == '\n' || (ch > ' ' && ch <= '~'); }))
        << c.name;
    std::optional<std::string> plain = sim::CipherDecrypt(olvo, WithoutLineEnds(*cipher), kKey);
    ASSERT_TRUE(plain) << c.name;
    EXPECT_EQ(*plain, Ansi(c.plain)) << c.name;
    std::optional<std::string> asWritten = sim::CipherDecrypt(olvo, Widen(*cipher), kKey);
    ASSERT_TRUE(asWritten) << c.name;
    EXPECT_EQ(*asWritten, Ansi(c.plain)) << c.name;
  }
}

// Key and text are the same in both calls, so a cipher that depended on these two alone would fail
// here.
TEST_F(OlvoTest, SameTextEncryptsDifferentlyEachTime) {
  std::optional<std::string> a = sim::CipherEncrypt(olvo, u"a = 1\n", kKey);
  std::optional<std::string> b = sim::CipherEncrypt(olvo, u"a = 1\n", kKey);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST_F(OlvoTest, RefusesWrongKeyAndDamagedCipherText) {
  std::optional<std::string> cipher = sim::CipherEncrypt(olvo, u"[Setting]\nSerialNumber = 42\n", kKey);
  ASSERT_TRUE(cipher);
  std::u16string good = WithoutLineEnds(*cipher);
  std::u16string flipped = good;
  // The replacement differs from what was there: an 'A' becomes 'B', anything else becomes 'A'.
  // Both are Base64 letters, so the data is damaged but not the alphabet.
  flipped[good.size() / 2] = flipped[good.size() / 2] == u'A' ? u'B' : u'A';
  // Cutting four characters takes away a whole Base64 group, while cutting one leaves a broken
  // group, so refusing the first cannot rest on the length of the last group alone.
  struct Case {
    const char* name;
    std::u16string text;
    const char16_t* key;
  } cases[] = {
      {"wrong key", good, u"k7q2m9x4w1z8c5v4"},
      {"truncated by one group", good.substr(0, good.size() - 4), kKey},
      {"truncated by one character", good.substr(0, good.size() - 1), kKey},
      {"truncated to half", good.substr(0, good.size() / 2), kKey},
      {"one character changed", flipped, kKey},
      {"not Base64", u"[Setting]\nSerialNumber = 42\n", kKey},
      {"key of 15 characters", good, u"k7q2m9x4w1z8c5v"},
  };
  for (const Case& c : cases) {
    int32_t init = 0, deAes = 0;
    std::vector<char> buffer = DecryptRaw(c.text, c.key, init, deAes);
    // Either call may refuse. Init is not given the key, so a wrong key can only show in DeAes,
    // while malformed text may be turned down earlier.
    EXPECT_TRUE(init == 0 || deAes == 0) << c.name;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char ch) { return ch == 0; }))
        << "nothing written on failure: " << c.name;
  }
}

TEST_F(OlvoTest, RefusesCallsOutsideItsContract) {
  char buffer[4096] = {};
  EXPECT_EQ(olvo.Init(nullptr, kCipherInitValue, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.Init(u"text", 255, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.Init(u"text", kCipherInitValue, 2), 0);
  EXPECT_EQ(olvo.Init(u"", kCipherInitValue, kCipherDecrypt), 0) << "no cipher text";

  // The refused Init calls above must leave nothing prepared, or this call would find a text to
  // encrypt.
  EXPECT_EQ(olvo.DoAes(kKey, buffer), 0) << "no Init before";
  // A refused call may use up the Init before it, so each bad argument gets a fresh one. Without
  // that, a later 0 could come from the missing Init and not from the argument under test.
  ASSERT_GT(olvo.Init(u"text", kCipherInitValue, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.DeAes(kKey, buffer), 0) << "Init was for encryption";
  ASSERT_GT(olvo.Init(u"text", kCipherInitValue, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.DoAes(nullptr, buffer), 0);
  ASSERT_GT(olvo.Init(u"text", kCipherInitValue, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.DoAes(kKey, nullptr), 0);
  ASSERT_GT(olvo.Init(u"text", kCipherInitValue, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.DoAes(u"k7q2m9x4w1z8c5v3x", buffer), 0) << "key of 17 characters";
  ASSERT_GT(olvo.Init(u"text", kCipherInitValue, kCipherEncrypt), 0);
  EXPECT_EQ(olvo.DoAes(u"k7q2m9x4 1z8c5v3", buffer), 0) << "key with a space";
  // The buffer began as zeros, so this shows that the refused calls put no text at its start.
  EXPECT_EQ(buffer[0], 0);

  int32_t size = olvo.Init(u"text", kCipherInitValue, kCipherEncrypt);
  ASSERT_GT(size, 0);
  ASSERT_NE(olvo.DoAes(kKey, buffer), 0);
  // The size from Init counts the terminating zero, which strlen leaves out.
  EXPECT_EQ(std::strlen(buffer) + 1, static_cast<size_t>(size)) << "Init tells the exact size";
  EXPECT_EQ(olvo.DoAes(kKey, buffer), 0) << "one Init, one call";
}

}  // namespace
