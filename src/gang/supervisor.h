#pragma once
// Which site programs which chip, and when the gang ends. Single-threaded:
// the front end feeds it the sites' events one at a time, and each event
// hands out the chips that may start.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "gang/site_port.h"

namespace tesvar::gang {

enum class LotKind {
  UntilStopped,  // until Ctrl+C
  PerSite,       // every site programs N good chips
  Total,         // exactly N good chips across the sites
};

struct LotRule {
  LotKind kind = LotKind::UntilStopped;
  uint32_t chips = 0;
  bool stopOnFailure = false;
  // Failed chips in a row that pause a site ([Production] SiteFailureLimit); 0 never.
  uint32_t siteFailureLimit = 3;
  // A site starts a chip only when pressed (the operator's socket holds a
  // fresh chip); otherwise each idle site starts its next one at once.
  bool pressDriven = false;
  // Press-driven: a press reaches a present site still preparing too, which
  // programs its chip once ready ([Production] GangPressWaits); off, only
  // the sites ready at the press program.
  bool pressWaitsForPreparing = true;
};

enum class SiteState { Preparing, Idle, Programming, Unplugged, Paused, Lost, Finished };

struct ChipResult {
  bool ok = false;
  Text serial;  // as the project's format prints it
  uint32_t error = 0;
  bool recorded = true;  // false: the site keeps the outcome until its records take it
};

struct SiteStatus {
  SiteState state = SiteState::Preparing;
  uint32_t good = 0;
  uint32_t failed = 0;
  uint32_t failuresInRow = 0;
  Text serial;                     // the serial number of the chip in progress, or of the last one
  bool plugged = true;             // a chip in progress waits for its writer when false
  std::optional<bool> lastOk;      // the last chip's result
  bool lastRecorded = true;        // every outcome of the site so far is in the records
  bool firmwareQuestion = false;   // its worker waits for the answer to its writer's firmware question
  bool firmwareDeclined = false;   // paused: the firmware update was declined
  bool pressWaiting = false;       // pressed: its chip starts as soon as the site is ready
  SiteState stateWhenLost = SiteState::Preparing;
  // Lost mid-chip and its worker not yet known to have ended: it may still
  // program that chip, which holds its place in the lot until then.
  bool chipHeld = false;
  bool chipUnknown = false;  // its worker ended before the chip's outcome came
  uint32_t unknown = 0;      // chips whose outcome never came
  bool hung = false;         // lost because a writer action passed its time limit
};

enum class GangOutcome { AllGood, ChipFailed, SiteLost, Interrupted };

class Supervisor {
 public:
  Supervisor(LotRule rule, std::vector<SitePort*> sites);

  // A writer plugged in during the gang becomes a site; its index.
  size_t AddSite(SitePort* site);

  // The worker has its writer open and waits for chips (also a writer
  // plugged in again).
  void Ready(size_t site);
  // The writer is gone; a chip told to start but not begun is given back.
  void Unplugged(size_t site);
  void ChipStarted(size_t site, const Text& serial);
  // The site's writer asks to update its firmware before the chip; the
  // worker waits, silent, for the front end's answer.
  void FirmwareAsked(size_t site);
  // The update was declined: nothing was programmed, the chip goes back to
  // the gang, and the site pauses until it is resumed (asked again then).
  void FirmwareDeclined(size_t site);
  void ChipDone(size_t site, const ChipResult& result);
  // The worker's pipe closed or it stopped answering. Its chip in progress
  // still counts against the lot: the worker may yet program it. A result
  // it still gives is counted; the front end ends the worker and says Ended.
  void Lost(size_t site);
  // The worker says a writer action passed its time limit: lost, as above.
  void Hung(size_t site);
  // The lost site's worker is known to have ended. True when its chip in
  // progress had no result: an attempt without outcome (its record counts
  // it as programmed), never good; another site may make the chip instead.
  bool Ended(size_t site);
  // Ctrl+C: the chips in progress finish, no other starts.
  void Interrupt();
  // The operator lets a paused site go on.
  void Resume(size_t site);
  // Press-driven: every ready site programs one chip; a site still busy is
  // skipped, one still preparing keeps the press until it is ready. The
  // sites that started.
  size_t Press();
  // Press-driven: this site alone programs one chip, when ready.
  bool PressSite(size_t site);
  // The site would start a chip if pressed now.
  bool SiteReady(size_t site) const;

  bool Finished() const { return finished_; }
  GangOutcome Outcome() const;
  size_t SiteCount() const { return sites_.size(); }
  const SiteStatus& Site(size_t site) const { return sites_[site].status; }
  uint32_t Good() const;
  uint32_t Failed() const;
  uint32_t Unknown() const;
  // Chips being programmed, lost sites' held chips among them.
  uint32_t InProgress() const;
  // Press-driven: the sites pressed whose chips have not started yet.
  uint32_t PressesWaiting() const;
  bool Stopping() const { return interrupted_ || failureStop_; }

 private:
  struct Slot {
    SitePort* port = nullptr;
    SiteStatus status;
    bool everReady = false;
  };

  bool MayStart(const Slot& site) const;
  bool MayStartUnpressed(const Slot& site) const;
  bool MayEverStart(const Slot& site) const;
  bool MayKeepPress(const Slot& site) const;
  void DropWaitingPresses();
  void Dispatch();
  void ShowIdle(Slot& site);

  LotRule rule_;
  std::vector<Slot> sites_;
  bool interrupted_ = false;
  bool failureStop_ = false;
  bool lostAny_ = false;
  bool finished_ = false;
};

}  // namespace tesvar::gang
