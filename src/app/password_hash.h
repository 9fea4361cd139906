#pragma once
// The engineer's password as the station keeps it: only a salted, slow
// hash (PBKDF2 with HMAC-SHA-256), never the password. Text in and out; the
// derivation itself is the platform's (IPasswordCrypto).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace tesvar {

// Derivations of one guess cost about half a second here, which keeps
// guessing slow without making the sign-in wait.
inline constexpr uint32_t kPasswordIterations = 600000;
inline constexpr size_t kPasswordSaltBytes = 16;
inline constexpr size_t kPasswordHashBytes = 32;
inline constexpr size_t kPasswordMaxLength = 256;

struct PasswordHash {
  uint32_t iterations = 0;
  std::vector<uint8_t> salt;
  std::vector<uint8_t> hash;
};

class IPasswordCrypto {
public:
  virtual ~IPasswordCrypto() = default;
  [[nodiscard]] virtual bool Derive(std::string_view passwordUtf8, const std::vector<uint8_t>& salt,
                                    uint32_t iterations, size_t length, std::vector<uint8_t>& out) = 0;
  [[nodiscard]] virtual bool Random(size_t length, std::vector<uint8_t>& out) = 0;
};

enum class NewPasswordCheck { Ok, Empty, TooLong };
// UTF-16 characters, so that Chinese passwords count as the operator sees them.
NewPasswordCheck CheckNewPassword(TextView password);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" and a line end.
std::string FormatPasswordHash(const PasswordHash& hash);
// Nothing for a text that is not exactly such a line (a damaged or
// hand-edited file): no password is set then, and nothing unlocks.
std::optional<PasswordHash> ParsePasswordHash(std::string_view text);

// A new hash of `password` with a fresh salt; nothing when the platform fails.
std::optional<PasswordHash> HashNewPassword(IPasswordCrypto& crypto, TextView password);
// Compared in constant time.
bool PasswordMatches(IPasswordCrypto& crypto, const PasswordHash& stored, TextView password);

}  // namespace tesvar
