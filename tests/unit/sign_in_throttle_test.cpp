// The computer's wait after wrong engineer passwords.
#include "app/sign_in_throttle.h"

#include <gtest/gtest.h>

namespace tesvar {
namespace {

constexpr uint64_t kNow = 1800000000000;  // 2027-01-15, in UTC milliseconds
constexpr uint64_t kSecond = 1000;

std::vector<uint64_t> WrongAt(size_t count, uint64_t last, uint64_t apart = kSecond) {
  std::vector<uint64_t> times;
  for (size_t i = 0; i < count; ++i) times.push_back(last - (count - 1 - i) * apart);
  return times;
}

TEST(SignInThrottle, AFewMistakesAreFreeThenEachMoreDoublesTheWait) {
  const struct {
    size_t wrong;
    uint64_t wait;
  } cases[] = {
      {0, 0}, {4, 0}, {5, 2 * kSecond}, {6, 4 * kSecond}, {7, 8 * kSecond}, {8, 16 * kSecond},
      {12, 256 * kSecond}, {13, kLongestWaitMs}, {200, kLongestWaitMs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SignInWaitMs(WrongAt(c.wrong, kNow), kNow), c.wait) << c.wrong << " wrong passwords";
  }
}

TEST(SignInThrottle, TheWaitRunsFromTheLastWrongPasswordAndOldOnesFade) {
  const std::vector<uint64_t> eight = WrongAt(8, kNow - 10 * kSecond);
  EXPECT_EQ(SignInWaitMs(eight, kNow), 6 * kSecond);
  EXPECT_EQ(SignInWaitMs(eight, kNow + 6 * kSecond), 0u);
  // Eight wrong passwords in 12 s, then the right one at once: it waits.
  EXPECT_GT(SignInWaitMs(WrongAt(8, kNow - 1500, 1500), kNow), 0u);
  // Older than the span: forgotten.
  EXPECT_EQ(SignInWaitMs(WrongAt(20, kNow - kThrottleSpanMs - 1), kNow), 0u);
}

TEST(SignInThrottle, StampsFarAheadOfTheClockDoNotHoldTheWaitForEver) {
  std::vector<uint64_t> planted = WrongAt(20, kNow + 10 * kThrottleSpanMs);
  EXPECT_EQ(SignInWaitMs(planted, kNow), 0u);
  // A little ahead (another computer's clock, a clock set back) counts as now.
  planted = WrongAt(6, kNow + kClockSlackMs, 0);
  EXPECT_EQ(SignInWaitMs(planted, kNow), 4 * kSecond);
}

}  // namespace
}  // namespace tesvar
