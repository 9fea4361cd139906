#pragma once
// Times of the records: UTC, ISO 8601 with milliseconds, so that the text
// order is the time order and a day is a text prefix.
#include <chrono>
#include <string>
#include <string_view>

namespace tesvar {

// "2024-05-01T08:30:12.345Z".
std::string UtcTimestampText(std::chrono::system_clock::time_point time);

// "2024-05-01": the UTC day of a UtcTimestampText.
std::string_view DayOf(std::string_view timestampText);

// True for a valid calendar day written "YYYY-MM-DD", as --from takes it.
bool IsDayText(std::string_view text);

// The calendar day after or before a day "YYYY-MM-DD"; any other text as it is.
std::string DayAfter(std::string_view day);
std::string DayBefore(std::string_view day);

}  // namespace tesvar
