/*
 * Computes a SHA-256 digest in one pass through CNG: open the provider, create the hash, feed the
 * bytes, finish, then release both handles in reverse order.
 */
#include "core/win/bcrypt_digest.h"

#include <windows.h>
#include <bcrypt.h>

namespace tesvar::core {

namespace {
constexpr size_t kSha256Bytes = 32;
}  // namespace

bool BcryptDigest::Sha256(std::string_view bytes, std::vector<uint8_t>& digest) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return false;
  // BCryptFinishHash wants a buffer of exactly the digest's length, so the vector is sized
  // beforehand.
  digest.assign(kSha256Bytes, 0);
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  if (status == 0) {
    status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                            static_cast<ULONG>(bytes.size()), 0);
    if (status == 0) status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  // A failed step must not leave the zero-filled buffer looking like a digest.
  if (status != 0) digest.clear();
  return status == 0;
}

}  // namespace tesvar::core
