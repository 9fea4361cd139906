/*
 * Pins the text forms of a record's code, error, identity and result, and of UTC timestamps and
 * days, as exact strings, so that a change of case, width or padding fails here.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "records/record.h"
#include "common/utc_time.h"

namespace tesvar::records {
namespace {

TEST(RecordText, CodeHasSixteenUpperCaseDigitsAndParsesBack) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0000000000000000"}, {0xABCDEF, "0000000000ABCDEF"}, {UINT64_MAX, "FFFFFFFFFFFFFFFF"}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(CodeText(code), text);
    EXPECT_EQ(ParseCodeText(text), code);
  }
  // Lower case, a seventeenth digit and a letter past F are each refused, as is empty text: the
  // parser takes only the form that CodeText writes.
  for (const char* bad : {"", "00000000000000ab", "0000000000000000F", "000000000000000G"}) {
    EXPECT_FALSE(ParseCodeText(bad).has_value()) << bad;
  }
}

TEST(RecordText, ErrorIsLowerCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(ErrorText(0), "0");
  EXPECT_EQ(ErrorText(0x12014), "12014");
  EXPECT_EQ(ErrorText(0xDEADBEEF), "deadbeef");
}

TEST(RecordText, IdentityIsTwoUpperCaseDigitsPerByte) {
  // Five bytes are given and the other fifteen are zero-initialised, which gives the last thirty
  // zeros of the 40 digits.
  const unsigned char identity[20] = {0x00, 0x01, 0xAB, 0xFF, 0x10};
  EXPECT_EQ(IdentityText(identity), "0001ABFF10000000000000000000000000000000");
}

TEST(RecordText, ResultNames) {
  EXPECT_EQ(ResultName(RunResult::Ok), "ok");
  EXPECT_EQ(ResultName(RunResult::Failed), "failed");
  EXPECT_EQ(ResultName(RunResult::Unknown), "unknown");
}

TEST(UtcTime, TimestampHasMillisecondsAndZ) {
  using namespace std::chrono;
  const sys_days day = year{2024} / May / 1;
  EXPECT_EQ(UtcTimestampText(day + 8h + 30min + 12s + 345ms), "2024-05-01T08:30:12.345Z");
  // The extra 999 microseconds are cut off, not rounded: rounding up would carry this time into
  // the next day.
  EXPECT_EQ(UtcTimestampText(day + 23h + 59min + 59s + 999ms + 999us), "2024-05-01T23:59:59.999Z");
  EXPECT_EQ(UtcTimestampText(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(DayOf("2024-05-01T08:30:12.345Z"), "2024-05-01");
}

TEST(UtcTime, DayText) {
  for (const char* good : {"2024-05-01", "2024-02-29", "1999-12-31"}) EXPECT_TRUE(IsDayText(good)) << good;
  // 2023-02-29 fails while 2024-02-29 passes above, so the check knows leap years and not only the
  // shape.
  for (const char* bad : {"", "2024-5-01", "2023-02-29", "2024-13-01", "2024-00-10", "2024/05/01", "2024-05-01T"}) {
    EXPECT_FALSE(IsDayText(bad)) << bad;
  }
}

}  // namespace
}  // namespace tesvar::records
