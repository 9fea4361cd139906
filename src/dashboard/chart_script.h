#pragma once
// The charting library the dashboard page draws with, built into the
// program from the pinned package: the page loads nothing from elsewhere.
#include <string_view>

namespace tesvar::dashboard {

inline constexpr char kChartScriptPath[] = "/chart.js";

std::string_view ChartScript();

}  // namespace tesvar::dashboard
