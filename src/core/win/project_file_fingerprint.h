#pragma once
// The product fingerprint of a project file, read with this station's key,
// cipher library and package defaults; nothing when it is no project the
// station can load.
#include <optional>

#include "common/text.h"

namespace tesvar {

std::optional<Text> ProjectFileFingerprint(const Text& path);

}  // namespace tesvar
