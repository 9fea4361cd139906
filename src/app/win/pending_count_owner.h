#pragma once
// The name under which this process queues the count changes it could not
// make under the counters' lock: its id and start time, so that no other
// process, nor a later one given the same id, writes the same values.
#include "common/text.h"

namespace tesvar {

Text PendingCountOwner();

}  // namespace tesvar
