/*
 * Finds the lowest unused serial from a starting point up to the maximum, then wraps to the
 * serials below the start.
 */
#include "records/free_serial.h"

namespace tesvar::records {
namespace {

// The first unused serial in [first, last], or last + 1 when all are used.
StoreStatus FirstGap(uint64_t first, uint64_t last, const UsedSerialSource& used, uint64_t& gap) {
  gap = first;
  // Relies on ascending order: from 5 with 5, 6 and 8 used, gap moves to 7 and the 8 stops the
  // walk.
  return used(first, [&](uint64_t s) {
    if (s != gap) return false;
    ++gap;
    return gap <= last;
  });
}

}  // namespace

StoreStatus FindFreeSerial(uint64_t from, uint64_t maxSerial, const UsedSerialSource& used, uint64_t& serial) {
  const uint64_t start = from > maxSerial ? 0 : from;
  uint64_t gap = 0;
  if (StoreStatus status = FirstGap(start, maxSerial, used, gap); !status.Ok()) return status;
  if (gap <= maxSerial) {
    serial = gap;
    return StoreStatus::Success();
  }
  if (start != 0) {
    if (StoreStatus status = FirstGap(0, start - 1, used, gap); !status.Ok()) return status;
    // A gap equal to start means the lower range is full too.
    if (gap < start) {
      serial = gap;
      return StoreStatus::Success();
    }
  }
  return StoreStatus::Failure(StoreCode::NoFreeSerial, "every serial number of this code is already programmed");
}

}  // namespace tesvar::records
