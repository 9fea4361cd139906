/*
 * Checks how records, added one at a time in time order, are folded into one summary per day. Make
 * builds a record whose outcome is good, bad or absent, and a DailySummaryBuilder collects them
 * until Days() is read. One test pins the counts and serials of each day, the other where a day
 * begins in a given zone.
 */
#include "records/daily_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "record_fixtures.h"

namespace tesvar::records {
namespace {

// An empty ok leaves the outcome unset, which the summary counts as unknown, not as failed.
Record Make(const char* time, uint64_t serial, std::optional<bool> ok) {
  Record r;
  r.attempt = MakeAttempt(1, serial, time);
  if (ok) r.outcome = Outcome{*ok, 0, "", false, 1};
  return r;
}

TEST(DailySummary, CountsPerDayWithFirstAndLastOkSerial) {
  DailySummaryBuilder builder(Zone(0));
  builder.Add(Make("2024-05-01T08:00:00.000Z", 10, false));
  builder.Add(Make("2024-05-01T08:01:00.000Z", 10, true));
  builder.Add(Make("2024-05-01T08:02:00.000Z", 11, std::nullopt));
  builder.Add(Make("2024-05-01T23:59:59.999Z", 12, true));
  builder.Add(Make("2024-05-02T00:00:00.000Z", 13, false));
  builder.Add(Make("2024-05-04T09:00:00.000Z", 268435455, true));
  // The serial wraps from 268435455 to 0 within this day, so first and last must follow the order
  // of adding; the smallest and largest would come out swapped.
  builder.Add(Make("2024-05-04T09:01:00.000Z", 0, true));

  const std::vector<DaySummary>& days = builder.Days();
  // May 3 has no records and gets no entry, so May 4 is at index 2.
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].day, "2024-05-01");
  EXPECT_EQ(days[0].ok, 2u);
  EXPECT_EQ(days[0].failed, 1u);
  EXPECT_EQ(days[0].unknown, 1u);
  EXPECT_EQ(days[0].firstSerial, 10u);
  EXPECT_EQ(days[0].lastSerial, 12u);
  EXPECT_EQ(days[1].day, "2024-05-02");
  EXPECT_EQ(days[1].ok, 0u);
  EXPECT_EQ(days[1].failed, 1u);
  EXPECT_FALSE(days[1].firstSerial.has_value());
  EXPECT_FALSE(days[1].lastSerial.has_value());
  EXPECT_EQ(days[2].firstSerial, 268435455u);
  EXPECT_EQ(days[2].lastSerial, 0u);
}

TEST(DailySummary, DaysAreTheLocalDaysOfTheZone) {
  struct Case {
    const char* zone;
    LocalMidnightUtc midnight;
    std::vector<std::pair<std::string, uint64_t>> okPerDay;
  };
  const Case cases[] = {
      {"UTC", Zone(0), {{"2024-05-01", 2}, {"2024-05-02", 1}}},
      {"UTC+8", Zone(8 * 60), {{"2024-05-01", 1}, {"2024-05-02", 2}}},
      {"UTC-5", Zone(-5 * 60), {{"2024-05-01", 3}}},
  };
  for (const Case& c : cases) {
    DailySummaryBuilder builder(c.midnight);
    // At UTC+8 this is 23:30 on May 1 and the next record 00:30 on May 2. At UTC-5 the third is
    // still 22:00 on May 1, so all three share a day.
    builder.Add(Make("2024-05-01T15:30:00.000Z", 1, true));
    builder.Add(Make("2024-05-01T16:30:00.000Z", 2, true));
    builder.Add(Make("2024-05-02T03:00:00.000Z", 3, true));
    std::vector<std::pair<std::string, uint64_t>> okPerDay;
    for (const DaySummary& day : builder.Days()) okPerDay.emplace_back(day.day, day.ok);
    EXPECT_EQ(okPerDay, c.okPerDay) << c.zone;
  }
}

}  // namespace
}  // namespace tesvar::records
