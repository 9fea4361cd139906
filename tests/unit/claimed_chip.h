#pragma once
// One chip of a site as the station runs it against claimed serial numbers:
// the claim, the attempt, and its outcome (with the claim's use when good,
// and when failed the claim kept or given back).
#include <cstdint>

#include "record_fixtures.h"
#include "records/record_store.h"

namespace tesvar::records {

// What a failed chip does with its claim: keeps it for the site's next try,
// or gives it back for the next chip of any site.
enum class FailedClaim { Kept, Returned };

inline StoreStatus ProgramClaimedChip(RecordStore& store, uint64_t code, uint64_t first, const StationIdentity& site,
                                      bool ok, uint64_t& serial, FailedClaim failed = FailedClaim::Kept) {
  SerialAuthority* claims = store.Serials();
  if (claims == nullptr) return StoreStatus::Failure(StoreCode::Unavailable, "the store has no serial claims");
  if (StoreStatus s = claims->Claim(code, first, site, serial); !s.Ok()) return s;
  RecordId id = 0;
  if (StoreStatus s = store.BeginAttempt(MakeAttempt(code, serial), id); !s.Ok()) return s;
  if (ok) return claims->FinishClaimed(id, OkOutcome(), code, serial, site);
  return failed == FailedClaim::Returned ? claims->FinishReturned(id, FailedOutcome(), code, serial, site)
                                         : store.FinishAttempt(id, FailedOutcome());
}

}  // namespace tesvar::records
