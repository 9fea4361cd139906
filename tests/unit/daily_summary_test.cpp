#include "records/daily_summary.h"

#include <gtest/gtest.h>

#include "record_fixtures.h"

namespace tesvar::records {
namespace {

Record Make(const char* time, uint64_t serial, std::optional<bool> ok) {
  Record r;
  r.attempt = MakeAttempt(1, serial, time);
  if (ok) r.outcome = Outcome{*ok, 0, "", false, 1};
  return r;
}

TEST(DailySummary, CountsPerDayWithFirstAndLastOkSerial) {
  DailySummaryBuilder builder;
  builder.Add(Make("2024-05-01T08:00:00.000Z", 10, false));
  builder.Add(Make("2024-05-01T08:01:00.000Z", 10, true));
  builder.Add(Make("2024-05-01T08:02:00.000Z", 11, std::nullopt));
  builder.Add(Make("2024-05-01T23:59:59.999Z", 12, true));
  builder.Add(Make("2024-05-02T00:00:00.000Z", 13, false));
  builder.Add(Make("2024-05-04T09:00:00.000Z", 268435455, true));
  builder.Add(Make("2024-05-04T09:01:00.000Z", 0, true));

  const std::vector<DaySummary>& days = builder.Days();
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

}  // namespace
}  // namespace tesvar::records
