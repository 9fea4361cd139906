#pragma once
// The operator's days are local days: the status line's count, the dashboard
// and every --from. The records keep UTC times, so a local day is asked for
// as the UTC moment its midnight was.
#include <string>

namespace tesvar {

// The UTC timestamp of local midnight starting `day` ("YYYY-MM-DD"), or of
// today when `day` is empty; the UTC day itself if the system cannot say.
std::string LocalDayStartUtc(const std::string& day);

}  // namespace tesvar
