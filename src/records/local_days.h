#pragma once
// The operator's days are local days; the records keep UTC times. A local
// day runs from the UTC moment of its midnight to that of the next day's, so
// every front end that counts, lists or reports days asks the same thing of
// the time zone: when was midnight of this day.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tesvar::records {

// The UTC timestamp text of local midnight starting `day` ("YYYY-MM-DD").
using LocalMidnightUtc = std::function<std::string(const std::string& day)>;

struct LocalDaySpan {
  std::string day;      // "YYYY-MM-DD"
  std::string fromUtc;  // its midnight, included
  std::string toUtc;    // the next day's midnight, excluded
};

// The local days fromDay to toDay as one half-open range of UTC texts.
std::pair<std::string, std::string> LocalDaysUtc(const std::string& fromDay, const std::string& toDay,
                                                 const LocalMidnightUtc& midnight);

// The local day that holds a UTC timestamp text.
LocalDaySpan LocalDayHolding(std::string_view timeUtc, const LocalMidnightUtc& midnight);

}  // namespace tesvar::records
