#include "records/local_days.h"

#include <tuple>

#include "common/utc_time.h"

namespace tesvar::records {

std::pair<std::string, std::string> LocalDaysUtc(const std::string& fromDay, const std::string& toDay,
                                                 const LocalMidnightUtc& midnight) {
  return {midnight(fromDay), midnight(DayAfter(toDay))};
}

LocalDaySpan LocalDayHolding(std::string_view timeUtc, const LocalMidnightUtc& midnight) {
  LocalDaySpan span;
  span.day = DayOf(timeUtc);
  std::tie(span.fromUtc, span.toUtc) = LocalDaysUtc(span.day, span.day, midnight);
  // Zones lie within a day of UTC: the local day is the UTC day or one beside it.
  if (timeUtc < span.fromUtc) {
    span.day = DayBefore(span.day);
    span.toUtc = span.fromUtc;
    span.fromUtc = midnight(span.day);
  } else if (timeUtc >= span.toUtc) {
    span.day = DayAfter(span.day);
    span.fromUtc = span.toUtc;
    span.toUtc = midnight(DayAfter(span.day));
  }
  return span;
}

}  // namespace tesvar::records
