#include "records/chip_tallies.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace tesvar::records {

std::string TallyBucketOf(std::string_view timeUtc) {
  const bool quarterable = timeUtc.size() >= 16 && timeUtc[13] == ':' && timeUtc[14] >= '0' && timeUtc[14] <= '5' &&
                           timeUtc[15] >= '0' && timeUtc[15] <= '9';
  if (!quarterable) return std::string(timeUtc.substr(0, 13));
  const int minute = (timeUtc[14] - '0') * 10 + (timeUtc[15] - '0');
  const int quarter = minute / 15 * 15;
  std::string bucket(timeUtc.substr(0, 14));
  bucket += static_cast<char>('0' + quarter / 10);
  bucket += static_cast<char>('0' + quarter % 10);
  return bucket;
}

namespace {

// The first bucket's edge at or after a bound; nothing for a bound of no
// known form.
std::optional<std::string> EdgeAtOrAfter(const std::string& timeUtc) {
  const std::string bucket = TallyBucketOf(timeUtc);
  if (bucket == timeUtc || timeUtc == bucket + ":00.000Z") return bucket;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  if (bucket.size() != 16 ||
      std::sscanf(bucket.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day day{year{y} / month{static_cast<unsigned>(mo)} / static_cast<unsigned>(d)};
  if (!day.ok()) return std::nullopt;
  const sys_time<minutes> next = sys_days{day} + hours{h} + minutes{mi} + minutes{15};
  const year_month_day nextDay{floor<days>(next)};
  const hh_mm_ss<minutes> clock{next - floor<days>(next)};
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d", static_cast<int>(nextDay.year()),
                static_cast<unsigned>(nextDay.month()), static_cast<unsigned>(nextDay.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
  return std::string(text);
}

}  // namespace

TallySpan TallySpanOf(const std::string& fromUtc, const std::string& toUtc) {
  const std::optional<std::string> wholeFrom = EdgeAtOrAfter(fromUtc);
  const std::string wholeTo = TallyBucketOf(toUtc);
  if (!wholeFrom || *wholeFrom > wholeTo) return TallySpan{fromUtc, toUtc, toUtc, toUtc};
  return TallySpan{fromUtc, *wholeFrom, wholeTo, toUtc};
}

}  // namespace tesvar::records
