/*
 * Checks the search for the next unused serial. FindFreeSerial asks a source for the used serials
 * from a starting point upwards and looks for a gap, going on from zero after the highest serial.
 * SourceOf plays that source from a set in memory, so each case is just a set, a start and the
 * expected serial.
 */
#include "records/free_serial.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "project/code_serial.h"

namespace tesvar::records {
namespace {

// The set is held by reference and must outlive the returned source. Serials are visited in
// ascending order until the visitor returns false.
UsedSerialSource SourceOf(const std::set<uint64_t>& used) {
  return [&used](uint64_t start, const std::function<bool(uint64_t)>& visit) {
    for (auto it = used.lower_bound(start); it != used.end(); ++it) {
      if (!visit(*it)) break;
    }
    return StoreStatus::Success();
  };
}

struct FreeCase {
  std::set<uint64_t> used;
  uint64_t from;
  std::optional<uint64_t> expected;  // nothing: every serial is used
};

// A range of 0..7 stands for 0..268435455: the walk is the same.
constexpr uint64_t kMax = 7;

TEST(FreeSerial, StepsOverUsedSerialsAndWrapsToZero) {
  // From 6 with 6, 7, 0 and 1 used, the walk passes 7, wraps and ends at 2. From 4 it may have to
  // go all the way round to 3. A start above the range, such as 9, counts as 0.
  const FreeCase cases[] = {
      {{}, 3, 3},
      {{3}, 3, 4},
      {{3, 4, 6}, 3, 5},
      {{4, 5}, 3, 3},
      {{7}, 7, 0},
      {{6, 7, 0, 1}, 6, 2},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 5, std::nullopt},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 0, std::nullopt},
      {{0, 1, 2, 4, 5, 6, 7}, 4, 3},
      {{}, 9, 0},
      {{0}, 9, 1},
  };
  for (const FreeCase& c : cases) {
    // 99 lies outside 0..7, so a search that succeeds without setting the serial is noticed.
    uint64_t serial = 99;
    const StoreStatus status = FindFreeSerial(c.from, kMax, SourceOf(c.used), serial);
    if (c.expected) {
      EXPECT_TRUE(status.Ok()) << "from " << c.from;
      EXPECT_EQ(serial, *c.expected) << "from " << c.from;
    } else {
      EXPECT_EQ(status.code, StoreCode::NoFreeSerial) << "from " << c.from;
    }
  }
}

TEST(FreeSerial, WrapsWhereTheStationsSuccessorDoes) {
  const std::set<uint64_t> used = {kMaxSerialNumber};
  uint64_t serial = 99;
  ASSERT_TRUE(FindFreeSerial(kMaxSerialNumber, kMaxSerialNumber, SourceOf(used), serial).Ok());
  // The search and the station's own counting must wrap at the same serial, or the two would
  // disagree on what follows the highest one.
  EXPECT_EQ(serial, SerialSuccessor(kMaxSerialNumber));
}

TEST(FreeSerial, AFailingSourceStopsTheSearch) {
  const UsedSerialSource failing = [](uint64_t, const std::function<bool(uint64_t)>&) {
    return StoreStatus::Failure(StoreCode::Unavailable, "gone");
  };
  uint64_t serial = 0;
  // The source's own error must come through, not NoFreeSerial, which would claim that every
  // serial is used.
  EXPECT_EQ(FindFreeSerial(1, kMax, failing, serial).code, StoreCode::Unavailable);
}

}  // namespace
}  // namespace tesvar::records
