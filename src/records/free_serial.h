#pragma once
// The search for the next serial number that no record programmed, apart
// from where the used ones come from.
#include <cstdint>
#include <functional>

#include "records/store_status.h"

namespace tesvar::records {

// Hands the used serial numbers >= start to `visit` in ascending order,
// each once, until visit returns false.
using UsedSerialSource =
    std::function<StoreStatus(uint64_t start, const std::function<bool(uint64_t)>& visit)>;

// The first serial number from `from` on that is not used, stepping v + 1
// and from maxSerial to 0 (the station's successor rule for its range); a
// `from` above maxSerial starts at 0, as its successor would. NoFreeSerial
// when the walk comes back to where it started.
StoreStatus FindFreeSerial(uint64_t from, uint64_t maxSerial, const UsedSerialSource& used, uint64_t& serial);

}  // namespace tesvar::records
