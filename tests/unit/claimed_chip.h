#pragma once
// One chip of a site as the station runs it against claimed serial numbers:
// the claim, the attempt, and its outcome (with the claim's use when good).
#include <cstdint>

#include "record_fixtures.h"
#include "records/record_store.h"

namespace tesvar::records {

inline StoreStatus ProgramClaimedChip(RecordStore& store, uint64_t code, uint64_t first, const StationIdentity& site,
                                      bool ok, uint64_t& serial) {
  SerialAuthority* claims = store.Serials();
  if (claims == nullptr) return StoreStatus::Failure(StoreCode::Unavailable, "the store has no serial claims");
  if (StoreStatus s = claims->Claim(code, first, site, serial); !s.Ok()) return s;
  RecordId id = 0;
  if (StoreStatus s = store.BeginAttempt(MakeAttempt(code, serial), id); !s.Ok()) return s;
  return ok ? claims->FinishClaimed(id, OkOutcome(), code, serial, site) : store.FinishAttempt(id, FailedOutcome());
}

}  // namespace tesvar::records
