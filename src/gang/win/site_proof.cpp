/*
 * Makes a fresh random secret for one started worker and puts it both in the hello and in an
 * unnamed section whose read-only handle is duplicated into that worker. The result is empty as
 * soon as one step fails, so no hello is made without its section.
 */
#include "gang/win/site_proof.h"

#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "common/win/scoped.h"
#include "gang/site_hello.h"

namespace tesvar::gang {

std::optional<std::string> ProveToWorker(HANDLE worker, const SiteApproval& approval) {
  SiteHello hello;
  hello.secret.resize(kSiteSecretBytes);
  hello.fingerprint = approval.fingerprint;
  hello.project = approval.project;
  if (BCryptGenRandom(nullptr, hello.secret.data(), static_cast<ULONG>(hello.secret.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return std::nullopt;
  }
  // Unnamed: no other process can open it, only be handed it.
  wnd::ScopedHandle section(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSiteSecretBytes, nullptr));
  if (!section) return std::nullopt;
  void* view = MapViewOfFile(section.Get(), FILE_MAP_WRITE, 0, 0, kSiteSecretBytes);
  if (view == nullptr) return std::nullopt;
  std::memcpy(view, hello.secret.data(), hello.secret.size());
  UnmapViewOfFile(view);
  // Read-only in the worker: it may check the secret, never change it.
  HANDLE inWorker = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), section.Get(), worker, &inWorker, FILE_MAP_READ, FALSE, 0)) {
    return std::nullopt;
  }
  // The number means something only in the worker's handle table. Our own handle closes on return,
  // and the worker's copy keeps the section alive.
  hello.proofHandle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(inWorker));
  return SiteHelloLine(hello);
}

}  // namespace tesvar::gang
