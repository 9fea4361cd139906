#pragma once
// The first line a gang sends each site worker, before any command: the
// gang's secret for this worker, the handle (in the worker) of the section
// where the gang put the same secret, and the project it approved with its
// product fingerprint. A worker programs nothing for a line it cannot check.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace tesvar::gang {

// The gang's secret: 256 random bits per worker. A hello with fewer than
// 128 bits is refused.
inline constexpr size_t kSiteSecretBytes = 32;
inline constexpr size_t kLeastSecretBytes = 16;
// A hello line is never longer: a console's typing cannot hold the worker.
inline constexpr size_t kMostHelloBytes = 4096;

struct SiteHello {
  std::vector<uint8_t> secret;
  uint64_t proofHandle = 0;  // the section's handle value in the worker
  Text fingerprint;          // the approved product, as core::ProjectFingerprint gives it
  Text project;              // the approved project's full path
};

// "hello SECRET HANDLE FINGERPRINT PROJECT", hexadecimal but the project,
// which takes the rest of the line.
std::string SiteHelloLine(const SiteHello& hello);
// Nothing for a line that is no well-formed hello.
std::optional<SiteHello> ParseSiteHello(std::string_view line);

// Compares every byte whatever the first difference, so that the time taken
// tells nothing about the secret.
bool SameSecret(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The loaded project is the approved product: neither may be empty (a
// platform that could not hash approves nothing), case does not matter.
bool SameProduct(const Text& approved, const Text& loaded);

// The peer of a site's pipes may be TesvarCmd.exe or TesvarGang.exe of the
// worker's own folder, any case, either slash.
bool IsGangProgram(const Text& peerImage, const Text& ownImage);

}  // namespace tesvar::gang
