#pragma once
// Whether one writer action has run past its time limit, from the marks the
// station steps around each call (odd while one runs), looked at now and then.
#include <chrono>
#include <cstdint>

namespace tesvar::gang {

class WriterCallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // A limit of zero never finds a call hung.
  explicit WriterCallWatch(std::chrono::milliseconds limit) : limit_(limit) {}
  // True once the call running when `mark` was seen has run past the limit
  // since it was first seen running.
  bool Hung(uint32_t mark, Clock::time_point now);

 private:
  std::chrono::milliseconds limit_;
  uint32_t seen_ = 0;
  Clock::time_point since_{};
};

}  // namespace tesvar::gang
