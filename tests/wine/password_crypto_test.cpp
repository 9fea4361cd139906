// The engineer password's derivation on the platform's cryptography API.
#include "app/win/bcrypt_password_crypto.h"
#include "core/win/bcrypt_digest.h"

#include <gtest/gtest.h>

namespace tesvar {
namespace {

// PBKDF2-HMAC-SHA-256, P = "passwd", S = "salt", c = 1, dkLen = 64 (RFC 7914).
TEST(PasswordCrypto, DerivesTheKnownVector) {
  // The strings and byte lists are compared whole, so a key of the wrong length fails just as a
  // wrong byte does.
  BcryptPasswordCrypto crypto;
  const std::vector<uint8_t> salt{'s', 'a', 'l', 't'};
  std::vector<uint8_t> key;
  // The numbers are the iteration count and the key length in bytes. 64 bytes are two SHA-256
  // blocks of 32, so the second half of the expected key also checks the step to the next PBKDF2
  // block.
  ASSERT_TRUE(crypto.Derive("passwd", salt, 1, 64, key));
  const std::vector<uint8_t> expected{
      0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2, 0x25, 0x44, 0xb6, 0x05,
      0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc,
      0x49, 0xca, 0x9c, 0xcc, 0xf1, 0x79, 0xb6, 0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31,
      0x7c, 0x71, 0xb8, 0x45, 0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41, 0xd3, 0xa1, 0x97, 0x83};
  EXPECT_EQ(key, expected);
}

TEST(PasswordCrypto, TheStationsHashTellsTheRightPasswordFromAWrongOne) {
  BcryptPasswordCrypto crypto;
  // The password mixes ASCII with Chinese characters, so hashing and matching must both turn its
  // UTF-16 text into the same bytes.
  const std::optional<PasswordHash> made = HashNewPassword(crypto, u"Ingenieur-密码");
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(PasswordMatches(crypto, *made, u"Ingenieur-密码"));
  // Only the last character is missing, so a comparison that stopped early or lost the non-ASCII
  // part would accept it.
  EXPECT_FALSE(PasswordMatches(crypto, *made, u"Ingenieur-密"));
  std::vector<uint8_t> other;
  // A second draw of the same length must differ from the salt kept in the hash; a source that
  // repeats itself would fail here.
  ASSERT_TRUE(crypto.Random(kPasswordSaltBytes, other));
  EXPECT_NE(other, made->salt);
}

// SHA-256 of "abc" (FIPS 180-2), and a product's fingerprint as a second,
// independent SHA-256 implementation (Python's hashlib) computes it.
TEST(ProductDigest, Sha256KnownVectorAndTheFingerprint) {
  core::BcryptDigest digest;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(digest.Sha256("abc", bytes));
  const std::vector<uint8_t> expected{0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                      0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                      0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(bytes, expected);
  const core::ProjectValues values{u"00000000000004D2", u"0000001", 0, 1, true, u"QFN32", u"QFN32"};
  EXPECT_EQ(core::ProjectFingerprint(digest, values), u"7a194386");
}

}  // namespace
}  // namespace tesvar
