#pragma once
// UTF-8 at the edges of the logic (the production records, file paths handed
// to libraries that take UTF-8). A lone surrogate or a broken sequence becomes
// U+FFFD, so a conversion never fails and never drops the rest of a text.
#include <string>
#include <string_view>

#include "common/text.h"

namespace tesvar {

std::string ToUtf8(TextView text);
Text FromUtf8(std::string_view utf8);

}  // namespace tesvar
