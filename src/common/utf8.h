#pragma once
// UTF-8 at the edges that speak it (console output when redirected, JSON,
// files of other programs). Unpaired surrogates become U+FFFD.
#include <string>
#include <string_view>

#include "common/text.h"

namespace tesvar {

std::string ToUtf8(TextView text);
// Malformed sequences become U+FFFD.
Text FromUtf8(std::string_view text);

}  // namespace tesvar
