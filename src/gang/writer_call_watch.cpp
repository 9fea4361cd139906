/*
 * Starts a clock at each new odd mark and reports a hang once that same mark has lasted limit_.
 */
#include "gang/writer_call_watch.h"

namespace tesvar::gang {

bool WriterCallWatch::Hung(uint32_t mark, Clock::time_point now) {
  if (limit_.count() == 0 || mark % 2 == 0) {
    seen_ = mark;
    return false;
  }
  if (mark != seen_) {
    seen_ = mark;
    since_ = now;
    return false;
  }
  return now - since_ >= limit_;
}

}  // namespace tesvar::gang
