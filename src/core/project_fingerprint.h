#pragma once
// A short fingerprint of the product a project programs: the code, both
// formats, auto-increment and the packages, never the serial number, which
// every chip changes. Equal fingerprints on two stations mean the same
// product; the digest itself is the platform's (SHA-256).
#include <cstdint>
#include <string>
#include <vector>

#include "core/project_values.h"

namespace tesvar::core {

class IDigest {
public:
  virtual ~IDigest() = default;
  [[nodiscard]] virtual bool Sha256(std::string_view bytes, std::vector<uint8_t>& digest) = 0;
};

// The bytes hashed: one "name=value" line each, UTF-8, the code by its value
// so that its spelling in the field does not matter.
std::string FingerprintInput(const ProjectValues& values);

// The first 8 hexadecimal digits (lower case) of the digest; empty when the
// platform could not hash.
Text ProjectFingerprint(IDigest& digest, const ProjectValues& values);

}  // namespace tesvar::core
