#pragma once
// TesvarCmd serve: the line's dashboard for a browser, read only, from the
// records store this station is configured for.
#include "cmd/command_line.h"
#include "dashboard/lot_report.h"

namespace tesvar::cmd {

int RunServe(const CommandLine& line);

// The lot report's texts in the profile's language, for the page's download
// and for TesvarCmd records report alike.
dashboard::ReportLanguage ProfileReportLanguage();

}  // namespace tesvar::cmd
