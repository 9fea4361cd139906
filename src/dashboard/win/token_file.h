#pragma once
// `serve --new-token FILE`: a new random token in a file that only the
// Windows user who made it may open.
#include <cstdint>

#include "common/text.h"

namespace tesvar::dashboard {

enum class NewTokenFile { Written, Exists, Failed };

// Creates the file (never one that exists, nor through a link) with a
// protected DACL that grants the current user alone, and the user as owner;
// `error` is the system's code of a failure. A file half written is removed.
NewTokenFile WriteNewTokenFile(const Text& path, uint32_t& error);

}  // namespace tesvar::dashboard
