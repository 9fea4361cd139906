#include "project/win/cipher_library.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "devices/cipher_abi.h"
#include "devices/export_names.h"
#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

struct Direction {
  int32_t value;            // Init's direction argument
  const char* exportName;   // DoAes or DeAes
  uint32_t exportMissing;
  uint32_t initFailed;
  uint32_t callFailed;
};

constexpr Direction kDecrypt{devices::kCipherDecrypt, devices::exports::kCipherDecrypt, kDecryptExportMissing, kDecryptInitFailed,
                             kDecryptFailed};
constexpr Direction kEncrypt{devices::kCipherEncrypt, devices::exports::kCipherEncrypt, kEncryptExportMissing, kEncryptInitFailed,
                             kEncryptFailed};

// The pointer's bytes are copied because GetProcAddress returns a general function type; a missing
// export leaves the result null.
template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  Fn fn = nullptr;
  if (FARPROC proc = GetProcAddress(module, name)) std::memcpy(&fn, &proc, sizeof fn);
  return fn;
}

// DoAes and DeAes share one signature.
static_assert(std::is_same_v<devices::Olvo_DoAes_t, devices::Olvo_DeAes_t>);

CipherResult Run(const Text& input, const Text& key, const Direction& direction) {
  // The two looked-up functions lie inside this module, so it has to stay loaded until both calls
  // have returned.
  const wnd::ScopedModule library(LoadLibraryW(wnd::W(Text(kCipherLibraryFile))));
  if (!library) return {kCipherLibraryNotLoaded, {}};
  const auto init = Lookup<devices::Olvo_Init_t>(library.Get(), devices::exports::kCipherInit);
  const auto transform = Lookup<devices::Olvo_DoAes_t>(library.Get(), direction.exportName);
  if (init == nullptr || transform == nullptr) return {direction.exportMissing, {}};

  const int32_t size = init(input.c_str(), devices::kCipherInitValue, direction.value);
  // A negative size is as unusable as 0; a size that cannot be allocated
  // must not throw out of the station's interface.
  if (size <= 0) return {direction.initFailed, {}};
  // The empty parentheses fill the buffer with zeros, so output shorter than the buffer is
  // followed by a NUL even if the library writes none.
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]());
  if (!buffer) return {direction.initFailed, {}};

  if (transform(key.c_str(), buffer.get()) == 0) return {direction.callFailed, {}};
  // Never read past the buffer, even when the library left no NUL in it.
  const void* nul = std::memchr(buffer.get(), 0, static_cast<size_t>(size));
  // With a size of 4, "ab" and two zeros give a length of 2; four characters without a NUL give 4.
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer.get())
                            : static_cast<size_t>(size);
  return {kCipherOk, std::string(buffer.get(), length)};
}

}  // namespace

CipherResult CipherDecrypt(const Text& cipherText, const Text& key) { return Run(cipherText, key, kDecrypt); }

CipherResult CipherEncrypt(const Text& plainText, const Text& key) { return Run(plainText, key, kEncrypt); }

// A failed load is kept as null and not reported here; CipherDecrypt and CipherEncrypt load the
// library themselves and return their own code.
CipherLibraryHold::CipherLibraryHold() : module_(LoadLibraryW(wnd::W(Text(kCipherLibraryFile)))) {}

CipherLibraryHold::~CipherLibraryHold() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

}  // namespace tesvar
