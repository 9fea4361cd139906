/*
 * Checks the turning of local calendar days into UTC spans, one day around a given time or a range
 * of days. The functions under test get the zone as a LocalMidnightUtc, built here by Zone from an
 * offset in minutes, so the results don't depend on the zone of the machine running the tests.
 */
#include "records/local_days.h"

#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace tesvar::records {
namespace {

TEST(LocalDays, ARecordBelongsToTheLocalDayWhoseMidnightsEncloseIt) {
  struct Case {
    const char* zone;
    LocalMidnightUtc midnight;
    const char* timeUtc;
    LocalDaySpan expected;
  };
  // A span includes its start and excludes its end. At UTC+5:30, 18:30Z is exactly local midnight
  // and already belongs to 2025-01-01. On the summer time day the first midnight still uses +60
  // minutes and the next one +120, so it runs from 23:00Z to 22:00Z, 23 hours.
  const Case cases[] = {
      {"UTC", Zone(0), "2024-05-01T23:59:59.999Z",
       {"2024-05-01", "2024-05-01T00:00:00.000Z", "2024-05-02T00:00:00.000Z"}},
      {"UTC+8 before midnight", Zone(8 * 60), "2024-05-01T15:59:59.999Z",
       {"2024-05-01", "2024-04-30T16:00:00.000Z", "2024-05-01T16:00:00.000Z"}},
      {"UTC+8 at midnight", Zone(8 * 60), "2024-05-01T16:00:00.000Z",
       {"2024-05-02", "2024-05-01T16:00:00.000Z", "2024-05-02T16:00:00.000Z"}},
      {"UTC-5", Zone(-5 * 60), "2024-05-02T04:59:59.999Z",
       {"2024-05-01", "2024-05-01T05:00:00.000Z", "2024-05-02T05:00:00.000Z"}},
      {"UTC+5:30 new year", Zone(5 * 60 + 30), "2024-12-31T18:30:00.000Z",
       {"2025-01-01", "2024-12-31T18:30:00.000Z", "2025-01-01T18:30:00.000Z"}},
      {"UTC-10 leap day", Zone(-10 * 60), "2024-03-01T09:00:00.000Z",
       {"2024-02-29", "2024-02-29T10:00:00.000Z", "2024-03-01T10:00:00.000Z"}},
      // Summer time from 2024-03-31 on: that day is an hour shorter.
      {"UTC+1, +2 in summer", Zone(60, "2024-03-31", 120), "2024-03-30T23:30:00.000Z",
       {"2024-03-31", "2024-03-30T23:00:00.000Z", "2024-03-31T22:00:00.000Z"}},
      {"UTC+1, +2 in summer, a day on", Zone(60, "2024-03-31", 120), "2024-03-31T22:30:00.000Z",
       {"2024-04-01", "2024-03-31T22:00:00.000Z", "2024-04-01T22:00:00.000Z"}},
  };
  for (const Case& c : cases) {
    const LocalDaySpan span = LocalDayHolding(c.timeUtc, c.midnight);
    EXPECT_EQ(span.day, c.expected.day) << c.zone;
    EXPECT_EQ(span.fromUtc, c.expected.fromUtc) << c.zone;
    EXPECT_EQ(span.toUtc, c.expected.toUtc) << c.zone;
  }
}

TEST(LocalDays, ASpanOfDaysRunsFromTheFirstMidnightToTheOneAfterTheLastDay) {
  // The last day is included: at UTC+8 the end, 16:00Z on May 3, is the midnight that begins May
  // 4.
  EXPECT_EQ(LocalDaysUtc("2024-05-01", "2024-05-03", Zone(8 * 60)),
            std::make_pair(std::string("2024-04-30T16:00:00.000Z"), std::string("2024-05-03T16:00:00.000Z")));
  // The same day given twice spans that one day.
  EXPECT_EQ(LocalDaysUtc("2024-12-31", "2024-12-31", Zone(-5 * 60)),
            std::make_pair(std::string("2024-12-31T05:00:00.000Z"), std::string("2025-01-01T05:00:00.000Z")));
}

}  // namespace
}  // namespace tesvar::records
