/*
 * Implements password derivation and random bytes with Windows CNG, where a status of zero means
 * success.
 */
#include "app/win/bcrypt_password_crypto.h"

#include <windows.h>
#include <bcrypt.h>

namespace tesvar {

bool BcryptPasswordCrypto::Derive(std::string_view passwordUtf8, const std::vector<uint8_t>& salt,
                                  uint32_t iterations, size_t length, std::vector<uint8_t>& out) {
  BCRYPT_ALG_HANDLE hmac = nullptr;
  // PBKDF2 needs a provider opened for HMAC, hence the flag. The handle is opened and closed
  // within the call, so nothing is kept between derivations.
  if (BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0) {
    return false;
  }
  out.assign(length, 0);
  const NTSTATUS status = BCryptDeriveKeyPBKDF2(
      hmac, reinterpret_cast<PUCHAR>(const_cast<char*>(passwordUtf8.data())), static_cast<ULONG>(passwordUtf8.size()),
      const_cast<PUCHAR>(salt.data()), static_cast<ULONG>(salt.size()), iterations, out.data(),
      static_cast<ULONG>(out.size()), 0);
  BCryptCloseAlgorithmProvider(hmac, 0);
  if (status != 0) out.clear();
  return status == 0;
}

bool BcryptPasswordCrypto::Random(size_t length, std::vector<uint8_t>& out) {
  out.assign(length, 0);
  // The null algorithm handle is accepted only together with this flag, which selects the system's
  // preferred generator.
  return BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace tesvar
