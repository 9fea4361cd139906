#pragma once
// How every front end names a site and its state to people.
#include "common/text.h"
#include "gang/site_choice.h"
#include "gang/supervisor.h"

namespace tesvar::gang {

// "<name>(<identity bytes 16..19 in decimal>)", as the window lists a writer.
Text SiteLabel(const AttachedWriter& writer);

// The site's state as a key of Setting.ini's language sections.
Text SiteStateKey(const SiteStatus& site);

}  // namespace tesvar::gang
