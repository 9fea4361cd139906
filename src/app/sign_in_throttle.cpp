/*
 * Turns the times of recent wrong passwords into the milliseconds still to wait, counted from the
 * latest one.
 */
#include "app/sign_in_throttle.h"

#include <algorithm>

namespace tesvar {

uint64_t SignInWaitMs(const std::vector<uint64_t>& failuresMs, uint64_t nowMs) {
  const uint64_t since = nowMs > kThrottleSpanMs ? nowMs - kThrottleSpanMs : 0;
  size_t recent = 0;
  uint64_t last = 0;
  for (const uint64_t at : failuresMs) {
    if (at < since || at > nowMs + kClockSlackMs) continue;
    ++recent;
    // A stamp slightly ahead counts as now, so it cannot stretch the wait.
    last = std::max(last, std::min(at, nowMs));
  }
  if (recent < kFreeWrongPasswords) return 0;
  const size_t doublings = recent - kFreeWrongPasswords;
  uint64_t wait = kLongestWaitMs;
  // Five failures give 2 s, six 4 s, thirteen the limit; the bound keeps the shift from
  // overflowing.
  if (doublings < 20) wait = std::min(kFirstWaitMs << doublings, kLongestWaitMs);
  const uint64_t until = last + wait;
  return until > nowMs ? until - nowMs : 0;
}

}  // namespace tesvar
