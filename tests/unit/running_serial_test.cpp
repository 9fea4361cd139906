/*
 * Checks the serial number kept in the project while sites claim theirs: it stays ahead of the
 * next unclaimed one by the number of sites. ToWrite only proposes a value; Written records it as
 * done, and after that the same value is not proposed again.
 */
#include "gang/running_serial.h"

#include <gtest/gtest.h>

#include "project/code_serial.h"

namespace tesvar::gang {
namespace {

TEST(RunningSerial, TheProjectStaysOnePerSitePastTheNextUnclaimedSerial) {
  struct Case {
    uint64_t nextUnclaimed;
    size_t sites;
    uint64_t written;
  };
  // The sum wraps to 0 past the largest serial: four steps from kMaxSerialNumber - 1 give the
  // largest, 0, 1 and 2.
  const Case cases[] = {
      {5000, 4, 5004}, {5000, 1, 5001}, {0, 8, 8}, {kMaxSerialNumber, 1, 0}, {kMaxSerialNumber - 1, 4, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialPastSites(c.nextUnclaimed, c.sites), c.written) << c.nextUnclaimed << " + " << c.sites;
    const RunningSerial fresh;
    EXPECT_EQ(fresh.ToWrite(c.nextUnclaimed, c.sites), std::optional<uint64_t>(c.written));
  }
}

TEST(RunningSerial, WrittenOnlyWhenItChanges) {
  RunningSerial running;
  EXPECT_EQ(running.ToWrite(std::nullopt, 4), std::nullopt) << "no site claimed yet: the project keeps its serial";
  ASSERT_EQ(running.ToWrite(5000, 4), std::optional<uint64_t>(5004));
  EXPECT_EQ(running.ToWrite(5000, 4), std::optional<uint64_t>(5004)) << "not written yet: asked again";
  running.Written(5004);
  EXPECT_EQ(running.ToWrite(5000, 4), std::nullopt);
  EXPECT_EQ(running.ToWrite(5001, 4), std::optional<uint64_t>(5005)) << "a new claim";
  EXPECT_EQ(running.ToWrite(5000, 5), std::optional<uint64_t>(5005)) << "a writer plugged in became a site";
}

}  // namespace
}  // namespace tesvar::gang
