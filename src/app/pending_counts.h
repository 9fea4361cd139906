#pragma once
// Count changes that could not be made under the counters' lock wait in the
// profile, one value per change, until a front end that holds the lock folds
// them into the counts. A value is written once by the process that made the
// change and deleted only by the one that folded it, so neither needs the
// lock to touch it and no change is folded twice or lost.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/profile_store.h"

namespace tesvar {

// One change of the good and failed counts: the reset, when there is one,
// comes before the deltas.
struct CountChange {
  bool reset = false;
  uint32_t good = 0;
  uint32_t failed = 0;
};

// Counting rule: 32-bit counters wrapping modulo 2^32.
void ApplyCountChange(const CountChange& change, uint32_t& good, uint32_t& failed);

struct PendingCount {
  Text name;           // of its value in the profile
  uint64_t stamp = 0;  // orders the changes of every process
  CountChange change;
};

// Every queued change's value name starts with this prefix, followed by its
// owner (the process that made it) and its number within that process.
inline constexpr char16_t kPendingCountPrefix[] = u"PendingCount.";
Text PendingCountName(TextView owner, uint64_t number);

// "stamp,reset,good,failed" in decimal, reset 0 or 1.
Text FormatPendingCount(uint64_t stamp, const CountChange& change);
std::optional<PendingCount> ParsePendingCount(TextView name, TextView value);

// The changes queued in `section`, in the order they were made; a value that
// does not read as a change is left where it is.
std::vector<PendingCount> ReadPendingCounts(const IProfileStore& store, TextView section);

}  // namespace tesvar
