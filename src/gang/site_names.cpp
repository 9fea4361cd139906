#include "gang/site_names.h"

namespace tesvar::gang {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Any other character counts as 0, so a bad digit changes the label but never stops it.
  return 0;
}

}  // namespace

Text SiteLabel(const AttachedWriter& writer) {
  Text label = writer.name + u"(";
  // Two digits make a byte, so byte 16 starts at digit 32. An ending of 0A1B2C3D adds 10, 27, 44
  // and 61 with nothing between them. An identity shorter than 34 digits leaves the brackets
  // empty.
  for (size_t i = 32; i + 1 < writer.identityHex.size(); i += 2) {
    label += DecimalText(static_cast<int32_t>(HexValue(writer.identityHex[i]) * 16 + HexValue(writer.identityHex[i + 1])));
  }
  return label + u")";
}

Text SiteStateKey(const SiteStatus& site) {
  const bool plugged = site.plugged;
  if (site.state == SiteState::Programming && site.firmwareQuestion) return u"IDS_GANG_FIRMWARE_QUESTION";
  if (site.state == SiteState::Paused && site.firmwareDeclined) return u"IDS_GANG_FIRMWARE_DECLINED";
  switch (site.state) {
    case SiteState::Preparing: return u"IDS_GANG_PREPARING";
    case SiteState::Idle: return u"IDS_GANG_WAITING";
    case SiteState::Programming: return plugged ? u"IDS_GANG_PROGRAMMING" : u"IDS_GANG_UNPLUGGED";
    case SiteState::Unplugged: return u"IDS_GANG_UNPLUGGED";
    case SiteState::Paused: return u"IDS_GANG_PAUSED";
    case SiteState::Lost:
      return site.chipHeld ? u"IDS_GANG_LOST_ENDING" : site.chipUnknown ? u"IDS_GANG_LOST_CHIP_UNKNOWN" : u"IDS_GANG_LOST";
    case SiteState::Finished: return u"IDS_GANG_FINISHED";
  }
  return {};
}

}  // namespace tesvar::gang
