#pragma once
// What TesvarCmd gang prints: a chip or a site's new state as one line or one
// JSON object, the live view's rows and the summary.
#include <cstdint>
#include <string>

#include "cmd/chip_report.h"
#include "common/text.h"
#include "gang/site_choice.h"
#include "gang/site_names.h"
#include "gang/supervisor.h"

namespace tesvar::cmd {

// "preparing", "programming", ... for JSON.
std::string SiteStateName(gang::SiteState state, bool plugged);

Text SiteChipLine(const Text& site, const ChipReport& chip);
std::string SiteChipJson(const Text& site, const ChipReport& chip);
// A lost site's chip whose outcome never came: "result":"unknown",
// "counted":false (its serial number is spent, the gang does not count it).
std::string SiteUnknownChipJson(const Text& site, uint32_t chip, const Text& code, const Text& serial);
std::string SiteStateJson(const Text& site, const std::string& state, const Text& serial);

struct SiteRow {
  Text site;
  Text port;
  Text state;   // in the profile's language
  Text serial;  // in progress, or the last one
  uint32_t good = 0;
  uint32_t failed = 0;
  double chipsPerMinute = 0;
};
// One line of the live view and of the summary, in columns.
Text SiteRowLine(const SiteRow& row);

}  // namespace tesvar::cmd
