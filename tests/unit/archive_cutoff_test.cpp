#include <gtest/gtest.h>

#include <chrono>

#include "records/archive_cutoff.h"

namespace tesvar::records {
namespace {

using namespace std::chrono;

// Local time UTC+8: a day starts at 16:00 UTC of the day before.
std::string MidnightAtPlus8(const std::string& day) {
  const sys_days d = sys_days(year_month_day(year(std::stoi(day.substr(0, 4))),
                                             month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
                                             ::std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))));
  const year_month_day before{d - days(1)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT16:00:00.000Z", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
  return text;
}

// A shortened day, as the spring change gives: 23 hours.
std::string MidnightOfAShortDay(const std::string& day) {
  return day == "2026-03-29" ? "2026-03-29T01:00:00.000Z" : day + "T00:00:00.000Z";
}

sys_time<milliseconds> At(int y, unsigned m, unsigned d, int h, int min) {
  return sys_days(year_month_day(year(y), month(m), ::std::chrono::day(d))) + hours(h) + minutes(min);
}

TEST(ArchiveCutoff, YesterdayAtTheLatestAndNeverWithinADay) {
  const struct {
    const char* day;
    sys_time<milliseconds> now;
    LocalMidnightUtc midnight;
    std::optional<std::string> cutoff;
  } cases[] = {
      // 2026-06-10 09:00 local (01:00 UTC).
      {"2026-06-09", At(2026, 6, 10, 1, 0), MidnightAtPlus8, "2026-06-08T16:00:00.000Z"},
      {"2026-01-01", At(2026, 6, 10, 1, 0), MidnightAtPlus8, "2025-12-31T16:00:00.000Z"},
      {"2026-06-10", At(2026, 6, 10, 1, 0), MidnightAtPlus8, std::nullopt},  // today
      {"2026-06-11", At(2026, 6, 10, 1, 0), MidnightAtPlus8, std::nullopt},
      // 2026-06-10 23:30 local is still 2026-06-10 there, though UTC's 15:30.
      {"2026-06-10", At(2026, 6, 10, 15, 30), MidnightAtPlus8, std::nullopt},
      // Just after local midnight of 2026-06-11: yesterday is 2026-06-10.
      {"2026-06-10", At(2026, 6, 10, 16, 5), MidnightAtPlus8, "2026-06-09T16:00:00.000Z"},
      // Where yesterday's midnight came less than a day ago (a day that
      // began an hour late), the moment a day before now bounds it.
      {"2026-03-30", At(2026, 3, 31, 0, 30), MidnightOfAShortDay, "2026-03-30T00:00:00.000Z"},
      {"2026-03-29", At(2026, 3, 30, 0, 30), MidnightOfAShortDay, "2026-03-29T00:30:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(ArchiveCutoffUtc(c.day, c.now, c.midnight), c.cutoff);
  }
}

}  // namespace
}  // namespace tesvar::records
