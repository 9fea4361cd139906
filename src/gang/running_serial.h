#pragma once
// The serial number a running gang keeps in its project file, so that a
// gang killed mid-lot never leaves the project on a serial number one of its
// sites programmed. Each site claims its chip's serial number from the
// records before it says so, and a site whose gang is gone still finishes
// the chip it was told to program: so between two writes every site may
// have claimed one serial number more than the gang read. The project holds
// the next unclaimed serial number stepped once per site; the gang's clean
// end writes the next unclaimed one itself.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tesvar::gang {

// `nextUnclaimed` stepped `sites` times, as the claims step (the largest
// serial number steps to 0).
uint64_t SerialPastSites(uint64_t nextUnclaimed, size_t sites);

class RunningSerial {
 public:
  // The serial number to write after a site's event, from the records'
  // next unclaimed one; nothing when no claim was made yet or the project
  // already holds it.
  std::optional<uint64_t> ToWrite(std::optional<uint64_t> nextUnclaimed, size_t sites) const;
  void Written(uint64_t serial) { written_ = serial; }

 private:
  std::optional<uint64_t> written_;
};

}  // namespace tesvar::gang
