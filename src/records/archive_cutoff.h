#pragma once
// The moment an archive moves records before: local midnight of the day the
// operator names, which must be yesterday or earlier, and never less than a
// day before now (a short day of a summer-time change included).
#include <chrono>
#include <optional>
#include <string>

#include "records/local_days.h"

namespace tesvar::records {

// The UTC timestamp text, or nothing when `day` ("YYYY-MM-DD") is not
// before today's local day.
std::optional<std::string> ArchiveCutoffUtc(const std::string& day, std::chrono::system_clock::time_point now,
                                            const LocalMidnightUtc& midnight);

}  // namespace tesvar::records
