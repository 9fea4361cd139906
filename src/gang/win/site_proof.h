#pragma once
// The gang's side of a site's admission: a fresh secret per worker, put in a
// section that only the gang hands into the worker's handle table, and the
// hello line that names it. A worker started by hand has no such section, so
// nothing it is typed can prove the secret.
#include <windows.h>

#include <optional>
#include <string>

#include "common/text.h"

namespace tesvar::gang {

// What the gang approved for its sites.
struct SiteApproval {
  Text project;      // full path
  Text fingerprint;  // its product fingerprint
};

// The hello line (without its end) for the started `worker`, once the
// section is in its handle table; nothing when the random source, the
// section or the handing over failed.
std::optional<std::string> ProveToWorker(HANDLE worker, const SiteApproval& approval);

}  // namespace tesvar::gang
