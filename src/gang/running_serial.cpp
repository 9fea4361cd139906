#include "gang/running_serial.h"

#include "project/code_serial.h"

namespace tesvar::gang {

uint64_t SerialPastSites(uint64_t nextUnclaimed, size_t sites) {
  const uint64_t span = kMaxSerialNumber + 1;
  return (nextUnclaimed % span + sites % span) % span;
}

std::optional<uint64_t> RunningSerial::ToWrite(std::optional<uint64_t> nextUnclaimed, size_t sites) const {
  if (!nextUnclaimed) return std::nullopt;
  const uint64_t serial = SerialPastSites(*nextUnclaimed, sites);
  if (written_ == serial) return std::nullopt;
  return serial;
}

}  // namespace tesvar::gang
