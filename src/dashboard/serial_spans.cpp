#include "dashboard/serial_spans.h"

#include <iterator>
#include <limits>

namespace tesvar::dashboard {

void SerialSpans::Add(uint64_t serial) {
  auto next = runs_.upper_bound(serial);
  if (next != runs_.begin()) {
    const auto before = std::prev(next);
    if (serial <= before->second) return;
    if (before->second + 1 == serial) {
      before->second = serial;
      ++distinct_;
      if (next != runs_.end() && next->first == serial + 1) {
        before->second = next->second;
        runs_.erase(next);
      }
      return;
    }
  }
  ++distinct_;
  if (next != runs_.end() && serial != std::numeric_limits<uint64_t>::max() && next->first == serial + 1) {
    const uint64_t last = next->second;
    runs_.erase(next);
    runs_.emplace(serial, last);
    return;
  }
  runs_.emplace(serial, serial);
}

}  // namespace tesvar::dashboard
