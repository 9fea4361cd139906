#pragma once
// A secret typed at the console: the prompt on standard error, the typing
// not echoed. Redirected input (a script, a test) is read a line at a time.
#include <optional>

#include "common/text.h"

namespace tesvar::cmd {

// Nothing at the end of the input.
std::optional<Text> ReadHiddenLine(const Text& prompt);

}  // namespace tesvar::cmd
