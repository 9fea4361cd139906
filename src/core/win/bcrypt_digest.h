#pragma once
// The product fingerprint's digest on the platform's cryptography API (CNG).
#include "core/project_fingerprint.h"

namespace tesvar::core {

class BcryptDigest final : public IDigest {
public:
  bool Sha256(std::string_view bytes, std::vector<uint8_t>& digest) override;
};

}  // namespace tesvar::core
