#pragma once
// Lines on standard output and standard error: UTF-16 to a console window,
// so that Chinese shows in any console code page, and UTF-8 when redirected.
#include <string>

#include "common/text.h"

namespace tesvar::cmd {

void WriteOutLine(const Text& line);
void WriteOutLineUtf8(const std::string& line);
void WriteErrLine(const Text& line);

}  // namespace tesvar::cmd
