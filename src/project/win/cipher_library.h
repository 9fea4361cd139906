#pragma once
// The maker's cipher library, Olvo.dll. It is loaded by its bare name for each
// call and released again, so the station holds no cipher state between
// calls; the caller decides where it is found by the extra library search
// folder (see ScopedDllDirectory).
#include <cstdint>
#include <string>

#include "common/text.h"

namespace tesvar {

inline constexpr char16_t kCipherLibraryFile[] = u"Olvo.dll";

inline constexpr uint32_t kCipherOk = 0;
inline constexpr uint32_t kCipherLibraryNotLoaded = 66083;   // 0x10223
inline constexpr uint32_t kDecryptExportMissing = 66084;     // Init or DeAes
inline constexpr uint32_t kDecryptInitFailed = 66085;
inline constexpr uint32_t kDecryptFailed = 66086;            // DeAes returned 0
inline constexpr uint32_t kEncryptExportMissing = 66087;     // Init or DoAes
inline constexpr uint32_t kEncryptInitFailed = 66088;
inline constexpr uint32_t kEncryptFailed = 66089;            // DoAes returned 0

struct CipherResult {
  uint32_t code = kCipherOk;
  // The library's 8-bit output up to its NUL, in the ANSI code page; empty
  // unless the code is kCipherOk.
  std::string text;
};

// The key is the station's project-file key (16 characters), the same for
// both directions.
[[nodiscard]] CipherResult CipherDecrypt(const Text& cipherText, const Text& key);
[[nodiscard]] CipherResult CipherEncrypt(const Text& plainText, const Text& key);

// Keeps the cipher library loaded while it lives, so that the calls made
// meanwhile only count references: a batch that saves its project after every
// chip would otherwise load the library (tens of milliseconds) each time.
// Made under the same search folder as the calls it speeds up.
class CipherLibraryHold {
public:
  CipherLibraryHold();
  ~CipherLibraryHold();
  CipherLibraryHold(const CipherLibraryHold&) = delete;
  CipherLibraryHold& operator=(const CipherLibraryHold&) = delete;

private:
  void* module_;
};

}  // namespace tesvar
