#pragma once
// How long the next engineer password must wait after wrong ones, across
// every process and user of the computer: as many mistakes as the window
// forgives before its own lock are free, then each further wrong password
// doubles the wait, up to a limit. Only the recent ones count, so an honest
// engineer's typing errors fade.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesvar {

inline constexpr uint64_t kThrottleSpanMs = 15 * 60 * 1000;
inline constexpr size_t kFreeWrongPasswords = 5;
inline constexpr uint64_t kFirstWaitMs = 2000;
inline constexpr uint64_t kLongestWaitMs = 5 * 60 * 1000;
// A failure stamped later than this ahead of the clock was not written by a
// station: it would otherwise hold the wait for ever.
inline constexpr uint64_t kClockSlackMs = 60 * 1000;

// 0 when a password may be tried at `nowMs`, else the milliseconds left.
uint64_t SignInWaitMs(const std::vector<uint64_t>& failuresMs, uint64_t nowMs);

}  // namespace tesvar
