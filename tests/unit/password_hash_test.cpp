// The engineer password's hash file and its checks, with a stand-in for the
// platform's derivation (its real one is tested under Wine).
#include "app/password_hash.h"

#include <gtest/gtest.h>

namespace tesvar {
namespace {

// Not a real key derivation: enough to tell password, salt and rounds apart.
class FakeCrypto final : public IPasswordCrypto {
public:
  // The output starts as copies of the low byte of the round count (0xC0 for 600000), then takes
  // the password bytes, each with its position added, and the salt by XOR. Round counts that share
  // a low byte are therefore not told apart.
  bool Derive(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations, size_t length,
              std::vector<uint8_t>& out) override {
    out.assign(length, static_cast<uint8_t>(iterations));
    for (size_t i = 0; i < password.size(); ++i) out[i % length] ^= static_cast<uint8_t>(password[i] + i);
    // For a 32-byte output the stride of 7 reaches each position before it repeats one, so 16 salt
    // bytes change 16 different output bytes.
    for (size_t i = 0; i < salt.size(); ++i) out[(i * 7) % length] ^= salt[i];
    return true;
  }
  bool Random(size_t length, std::vector<uint8_t>& out) override {
    out.assign(length, 0);
    // The counter runs on across calls, which is why two salts from the same object differ: with
    // 16-byte salts the first starts with 31 and the second with 15 (17 * 31 modulo 256).
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(++draws * 31 + i);
    return true;
  }
  int draws = 0;
};

const std::string kSalt(32, 'a');
const std::string kHash(64, 'b');

TEST(PasswordHash, TheFileHoldsOnlyTheHashAndReadsBack) {
  FakeCrypto crypto;
  const std::optional<PasswordHash> made = HashNewPassword(crypto, u"工程师 secret");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->iterations, kPasswordIterations);
  EXPECT_EQ(made->salt.size(), kPasswordSaltBytes);
  const std::string file = FormatPasswordHash(*made);
  EXPECT_EQ(file.find("secret"), std::string::npos);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix check.
  EXPECT_EQ(file.rfind("pbkdf2-sha256$600000$", 0), 0u) << file;
  const std::optional<PasswordHash> read = ParsePasswordHash(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(PasswordMatches(crypto, *read, u"工程师 secret"));
  EXPECT_FALSE(PasswordMatches(crypto, *read, u"工程师 Secret"));
  EXPECT_FALSE(PasswordMatches(crypto, *read, u""));

  // One flipped salt bit must be enough to refuse the right password.
  PasswordHash otherSalt = *read;
  otherSalt.salt[0] ^= 1;
  EXPECT_FALSE(PasswordMatches(crypto, otherSalt, u"工程师 secret"));
  // Each installation draws its own salt.
  EXPECT_NE(HashNewPassword(crypto, u"工程师 secret")->salt, made->salt);
}

TEST(PasswordHash, ADamagedOrEditedFileIsNoPassword) {
  const std::string good = "pbkdf2-sha256$600000$" + kSalt + "$" + kHash;
  EXPECT_TRUE(ParsePasswordHash(good).has_value());
  EXPECT_TRUE(ParsePasswordHash(good + "\r\n").has_value());
  // Among the less obvious cases, "6e5" shows that the rounds must be plain digits, the 'A' salt
  // that upper-case hex is refused, and the last one that two line ends are too many where a
  // single CRLF is accepted.
  const std::string damaged[] = {
      "",
      "pbkdf2-sha1$600000$" + kSalt + "$" + kHash,
      "pbkdf2-sha256$1$" + kSalt + "$" + kHash,  // fewer rounds than the station writes
      "pbkdf2-sha256$$" + kSalt + "$" + kHash,
      "pbkdf2-sha256$6e5$" + kSalt + "$" + kHash,
      "pbkdf2-sha256$600000$" + kSalt.substr(1) + "$" + kHash,
      "pbkdf2-sha256$600000$" + kSalt + "$" + kHash + "00",
      "pbkdf2-sha256$600000$" + std::string(32, 'A') + "$" + kHash,
      "pbkdf2-sha256$600000$" + kSalt + "$" + kHash + "$",
      "pbkdf2-sha256$600000$" + kSalt + "$" + kHash.substr(0, 63) + "g",
      good.substr(0, good.size() / 2),
      good + "\n\n",
  };
  for (const std::string& text : damaged) EXPECT_FALSE(ParsePasswordHash(text).has_value()) << text;
}

TEST(PasswordHash, NewPasswordsAreNeitherEmptyNorLongerThan256Characters) {
  EXPECT_EQ(CheckNewPassword(u""), NewPasswordCheck::Empty);
  // The limit counts Text units, not encoded bytes: these 256 characters would take 768 bytes in
  // UTF-8.
  EXPECT_EQ(CheckNewPassword(Text(256, u'密')), NewPasswordCheck::Ok);
  EXPECT_EQ(CheckNewPassword(Text(257, u'x')), NewPasswordCheck::TooLong);
  EXPECT_EQ(CheckNewPassword(u" "), NewPasswordCheck::Ok);
}

}  // namespace
}  // namespace tesvar
