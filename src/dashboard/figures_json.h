#pragma once
// The dashboard's figures as the page's script reads them. Texts from the
// records are made valid UTF-8, and '<', '>' and '&' are escaped, so no
// record can close a script or start markup.
#include <string>

#include "dashboard/line_figures.h"

namespace tesvar::dashboard {

std::string FiguresJson(const LineFigures& figures);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace tesvar::dashboard
