/*
 * Turns the chips and sites of a gang into text, either as console lines padded to columns or as
 * JSON objects built by hand. The functions only build and return strings; printing is left to the
 * caller.
 */
#include "cmd/gang_report.h"

#include <cmath>

namespace tesvar::cmd {
namespace {

// Pads but never cuts: a text longer than `width` stays whole and pushes the columns after it to
// the right.
Text Column(Text text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), u' ');
  return text;
}

Text RightColumn(Text text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), u' ');
  return text;
}

}  // namespace

std::string SiteStateName(gang::SiteState state, bool plugged) {
  switch (state) {
    case gang::SiteState::Preparing: return "preparing";
    case gang::SiteState::Idle: return "waiting";
    // Only this state looks at `plugged`; the others give the same name either way.
    case gang::SiteState::Programming: return plugged ? "programming" : "unplugged";
    case gang::SiteState::Unplugged: return "unplugged";
    case gang::SiteState::Paused: return "paused";
    case gang::SiteState::Lost: return "lost";
    case gang::SiteState::Finished: return "finished";
  }
  return {};
}

Text SiteChipLine(const Text& site, const ChipReport& chip) { return site + u"  " + ChipLine(chip); }

std::string SiteChipJson(const Text& site, const ChipReport& chip) {
  // Puts the site in front of the chip's own members by dropping the opening brace of ChipJson:
  // {"chip":3} becomes {"site":"A","chip":3}. ChipJson must therefore start with its brace and
  // hold at least one member.
  return "{\"site\":" + JsonString(site) + "," + ChipJson(chip).substr(1);
}

std::string SiteUnknownChipJson(const Text& site, uint32_t chip, const Text& code, const Text& serial) {
  return "{\"site\":" + JsonString(site) + ",\"chip\":" + std::to_string(chip) + ",\"result\":\"unknown\",\"code\":" +
         JsonString(code) + ",\"serial\":" + JsonString(serial) + ",\"counted\":false}";
}

// `state` goes in without JsonString, so it must be a plain name that needs no escaping, as those
// of SiteStateName are.
std::string SiteStateJson(const Text& site, const std::string& state, const Text& serial) {
  return "{\"site\":" + JsonString(site) + ",\"state\":\"" + state + "\",\"serial\":" + JsonString(serial) + "}";
}

Text SiteRowLine(const SiteRow& row) {
  // Counts in tenths so that rounding carries into the whole part: 9.96 gives 100 and prints as
  // 10.0. The rate must not be negative, since both parts are cast to unsigned.
  const long perMinute = std::lround(row.chipsPerMinute * 10);
  const Text rate = DecimalText(static_cast<uint64_t>(perMinute / 10)) + u"." +
                    DecimalText(static_cast<uint64_t>(perMinute % 10));
  // 76 characters with short texts: a console of 80 columns shows it whole.
  return Column(row.site, 20) + u" " + Column(row.port.empty() ? Text(u"-") : row.port, 6) + u" " +
         Column(row.state, 13) + u" " + Column(row.serial.empty() ? Text(u"-") : row.serial, 10) +
         RightColumn(DecimalText(uint64_t{row.good}), 7) + RightColumn(DecimalText(uint64_t{row.failed}), 7) +
         RightColumn(rate, 10);
}

}  // namespace tesvar::cmd
