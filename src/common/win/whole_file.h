#pragma once
// Small files read whole: settings, libraries to inspect, hash files.
#include <cstdint>
#include <optional>
#include <string>

#include "common/text.h"

namespace tesvar {

// The file's bytes; nothing when it cannot be opened or read, or holds more
// than maxBytes (no file the station reads this way is that large).
std::optional<std::string> ReadWholeFile(const Text& path, uint64_t maxBytes);

}  // namespace tesvar
