#pragma once
// The production records of the core: the store opened when a press needs
// it, the serial-number guard before a run, the attempt committed before the
// writer programs and its outcome committed before anyone is shown it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "records/local_days.h"
#include "records/record_store.h"

namespace tesvar::core {

struct RecordSettings {
  bool enabled = false;      // [Production] Records (off: the station keeps no records)
  bool serialGuard = true;   // [Production] SerialGuard
  bool returnFailedSerials = true;  // [Production] ReturnFailedSerials (off: a failed chip's claim stays with its station)
};

// Who and where, as every record names them.
struct StationContext {
  Text computer;
  Text user;
  Text version;
  records::LocalMidnightUtc localMidnight;  // for "today"; none: the UTC day
  Text folder;               // the station folder, which names its serial claims in line mode
  Text stationId;            // the installation's random station id
  uint32_t session = 0;      // the Windows session
  Text site{};               // a gang's site (its writer's identity); empty for a single station
};

// Opens the store the installation names; its reason names the place.
using StoreOpener = std::function<records::StoreStatus(std::unique_ptr<records::RecordStore>&)>;

// The local day around `now` as a half-open UTC range of timestamp texts,
// by the rule every front end counts days by.
std::pair<std::string, std::string> LocalDayUtcRange(std::chrono::system_clock::time_point now,
                                                     const records::LocalMidnightUtc& midnight);

class RunRecords {
public:
  void Configure(RecordSettings settings, StoreOpener opener, StationContext context);
  bool Enabled() const { return settings_.enabled; }
  bool GuardOn() const { return settings_.enabled && settings_.serialGuard; }
  const StationContext& Context() const { return context_; }
  // Who claims serial numbers from the line's server.
  records::StationIdentity Identity() const;

  // The store, opened now if it is not, with every kept outcome written; a
  // failure drops it so that the next press tries again.
  records::StoreStatus Open();
  records::RecordStore* Store() { return store_.get(); }
  // The records from a day on as a CSV file, through the open store. A file
  // that cannot be written leaves the store open for the next run.
  records::StoreStatus Export(const std::string& fromUtc, const std::string& path);
  // One change of what is programmed, or a sign-in, in the audit trail;
  // nothing when the station keeps no records. A failure drops the store.
  records::StoreStatus Audit(bool engineer, const char* what, const Text& oldValue, const Text& newValue);
  void Drop() { store_.reset(); }
  // What the store's opening has to tell (records::RecordStore::OpeningNotice),
  // handed out once; empty: nothing.
  std::string TakeOpeningNotice() { return std::exchange(openingNotice_, {}); }

  // Commits the outcome of the running attempt (a good chip's claim with
  // it). One the store refuses is kept and written again, to the same
  // record, whenever the store opens: the chip was programmed, and its
  // record must end saying so. A failure drops the store.
  records::StoreStatus Finish(const records::Outcome& outcome);
  // Outcomes kept because the store refused them.
  bool OutcomePending() const { return !pending_.empty(); }

  // The running attempt, between its commit and its outcome.
  std::optional<records::RecordId> attempt;
  std::chrono::steady_clock::time_point attemptStarted;
  bool attemptDownloads = false;
  // The serial number claimed from the line's server for the running attempt.
  std::optional<uint64_t> claimedSerial;
  uint64_t claimedCode = 0;

private:
  struct PendingOutcome {
    records::RecordId id = 0;
    records::Outcome outcome;
    std::optional<uint64_t> claimedSerial;
    uint64_t claimedCode = 0;
  };
  records::StoreStatus WritePending();
  records::StoreStatus WriteOutcome(const PendingOutcome& p, records::SerialAuthority* serials);

  RecordSettings settings_;
  StoreOpener opener_;
  StationContext context_;
  std::unique_ptr<records::RecordStore> store_;
  std::string openingNotice_;
  std::vector<PendingOutcome> pending_;
};

}  // namespace tesvar::core
