#include "records/archive_cutoff.h"

#include <algorithm>

#include "common/utc_time.h"

namespace tesvar::records {

std::optional<std::string> ArchiveCutoffUtc(const std::string& day, std::chrono::system_clock::time_point now,
                                            const LocalMidnightUtc& midnight) {
  if (day >= LocalDayHolding(UtcTimestampText(now), midnight).day) return std::nullopt;
  return std::min(midnight(day), UtcTimestampText(now - std::chrono::hours(24)));
}

}  // namespace tesvar::records
