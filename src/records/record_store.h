#pragma once
// The production records as the core sees them, whatever database holds
// them. Every call commits before it returns; none throws.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/audit_event.h"
#include "records/line_tallies.h"
#include "records/record.h"
#include "records/serial_authority.h"
#include "records/store_status.h"

namespace tesvar::records {

// The first record that put a serial number into a chip (result ok, or an
// attempt that never got its outcome).
struct ProgrammedChip {
  RecordId id = 0;
  std::string timeUtc;
  std::string computer;
  RunResult result = RunResult::Unknown;
  // The archive file that holds the record now; empty while the store does.
  std::string archive;
};

// One chip of an automated handler's cycle, as its record holds it.
struct CycleChip {
  uint32_t site = 0;  // the site's number in the cycle, from 1
  RunResult result = RunResult::Unknown;
  std::string serialText;
  uint32_t error = 0;
  std::string message;
};

// Called for each record in time order; false stops the iteration.
using RecordVisitor = std::function<bool(const Record&)>;

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // Where the records are, for messages (a file path, a server name).
  virtual std::string Location() const = 0;

  // Commits the attempt before the writer programs; its id finishes it.
  virtual StoreStatus BeginAttempt(const Attempt& attempt, RecordId& id) = 0;

  // The serial-number guard and the attempt in one transaction: commits the
  // attempt unless a record programmed its code and serial number, which
  // `taken` then holds, committing nothing. Two stations writing the same
  // store never both pass it for one serial number.
  virtual StoreStatus BeginUnlessProgrammed(const Attempt& attempt, RecordId& id,
                                            std::optional<ProgrammedChip>& taken) = 0;

  // Commits the outcome of an attempt. A finished record never changes:
  // a second outcome gives AlreadyFinished.
  virtual StoreStatus FinishAttempt(RecordId id, const Outcome& outcome) = 0;

  // The earliest record that programmed this code and serial number, if any.
  virtual StoreStatus FindProgrammed(uint64_t code, uint64_t serial, std::optional<ProgrammedChip>& found) = 0;

  // The first serial number from `from` on, stepping as the station does
  // (268435455 steps to 0), that no record programmed for this code.
  // NoFreeSerial when every one is taken.
  virtual StoreStatus NextFreeSerial(uint64_t code, uint64_t from, uint64_t& serial) = 0;

  // Chips programmed successfully for a project in [fromUtc, toUtc), both
  // timestamps as UtcTimestampText writes them (or day prefixes).
  virtual StoreStatus CountOkChips(const std::string& project, const std::string& fromUtc,
                                   const std::string& toUtc, uint64_t& count) = 0;

  // The chips of a handler's cycle, by site number, the latest record of
  // each site; none for a cycle that programmed nothing.
  virtual StoreStatus ChipsOfCycle(const std::string& cycleId, std::vector<CycleChip>& chips) = 0;

  // Every record at or after fromUtc ("" for all; a day "YYYY-MM-DD" works).
  virtual StoreStatus ForEachRecord(const std::string& fromUtc, const RecordVisitor& visit) = 0;
  // The audit trail: committed at once, never changed or deleted.
  virtual StoreStatus AddAuditEvent(const AuditEvent& event) = 0;
  // Every event at or after fromUtc ("" for all; a day "YYYY-MM-DD" works).
  virtual StoreStatus ForEachAuditEvent(const std::string& fromUtc, const AuditVisitor& visit) = 0;

  // The latest record of every site that ever programmed, by site.
  virtual StoreStatus LatestPerSite(std::vector<SiteLatest>& latest) = 0;
  // Records per site and result in each span between ascending timestamps
  // `bounds`; only those with an outcome unless `withUnknown`. Counts of
  // zero are left out.
  virtual StoreStatus CountPerSite(const std::vector<std::string>& bounds, bool withUnknown,
                                   std::vector<SiteCount>& counts) = 0;
  // Failed records in [fromUtc, toUtc) per error code and writer message.
  virtual StoreStatus CountFailures(const std::string& fromUtc, const std::string& toUtc,
                                    std::vector<FailureTally>& failures) = 0;
  // Every code's serial numbers, by code, with up to `listedGaps` gaps each.
  virtual StoreStatus TallySerials(size_t listedGaps, std::vector<SerialTally>& serials) = 0;
  // The folder each station's audit trail last named.
  virtual StoreStatus LatestFolders(std::vector<StationFolder>& folders) = 0;
  // The latest `count` audit events, newest first.
  virtual StoreStatus LatestAuditEvents(size_t count, std::vector<AuditEvent>& events) = 0;

  // The line's serial numbers when the store is a line's server; a store of
  // one station has none and the station steps its own.
  virtual SerialAuthority* Serials() { return nullptr; }

  // What opening did that the operator is told once, in English like a
  // refusal's reason: a file brought up from an older format and where its
  // copy was kept. Empty: nothing to tell.
  virtual std::string OpeningNotice() const { return {}; }
};

}  // namespace tesvar::records
