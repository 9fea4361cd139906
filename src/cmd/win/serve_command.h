#pragma once
// TesvarCmd serve: the line's dashboard for a browser, read only, from the
// records store this station is configured for.
#include <string>

#include "cmd/command_line.h"
#include "dashboard/lot_report.h"

namespace tesvar::cmd {

int RunServe(const CommandLine& line);

// The token of --token-file, refused as serve refuses it (empty, short,
// weak); kExitOk, or the exit code once the message has been shown.
int ReadTokenFile(const Text& path, std::string& token);

// The lot report's texts in the profile's language, for the page's download
// and for TesvarCmd records report alike.
dashboard::ReportLanguage ProfileReportLanguage();

}  // namespace tesvar::cmd
