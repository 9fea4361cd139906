#pragma once
// IPasswordCrypto on the platform's cryptography API (CNG).
#include "app/password_hash.h"

namespace tesvar {

class BcryptPasswordCrypto final : public IPasswordCrypto {
public:
  bool Derive(std::string_view passwordUtf8, const std::vector<uint8_t>& salt, uint32_t iterations, size_t length,
              std::vector<uint8_t>& out) override;
  bool Random(size_t length, std::vector<uint8_t>& out) override;
};

}  // namespace tesvar
