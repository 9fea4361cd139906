/*
 * Keeps one status per site and decides which site starts the next chip and when the gang is over.
 * An event changes its site's status and, where that could free or finish work, calls Dispatch,
 * the one place that starts chips and closes the gang. The lot's totals are not stored but summed
 * from the sites each time, so a state change alone gives a chip back or takes a place in the lot.
 * Once finished, Dispatch does nothing more.
 */
#include "gang/supervisor.h"

namespace tesvar::gang {

// The ports are borrowed: the supervisor keeps the plain pointers and never frees them, so each
// must outlive its use here.
Supervisor::Supervisor(LotRule rule, std::vector<SitePort*> sites) : rule_(rule) {
  sites_.resize(sites.size());
  for (size_t i = 0; i < sites.size(); ++i) sites_[i].port = sites[i];
}

size_t Supervisor::AddSite(SitePort* port) {
  sites_.emplace_back();
  sites_.back().port = port;
  return sites_.size() - 1;
}

void Supervisor::Ready(size_t index) {
  Slot& site = sites_[index];
  // A late Ready must not revive a site that was lost or already told to finish.
  if (site.status.state == SiteState::Lost || site.status.state == SiteState::Finished) return;
  site.everReady = true;
  site.status.plugged = true;
  // A site still programming when its writer returns keeps its state, so its chip stays counted as
  // in progress; a paused one waits for Resume.
  if (site.status.state != SiteState::Programming && site.status.state != SiteState::Paused) ShowIdle(site);
  Dispatch();
}

void Supervisor::Unplugged(size_t index) {
  Slot& site = sites_[index];
  site.status.plugged = false;
  // The socket's chip waits for a press once the writer is back.
  site.status.pressWaiting = false;
  // A chip the worker had not begun goes back to the gang; one it began
  // still ends with its result.
  const bool unbegun = site.status.state == SiteState::Programming && site.status.serial.empty();
  // Dispatch clears the serial number and ChipStarted sets it, so an empty one means the worker
  // had not begun. Leaving Programming is what gives the chip back, since InProgress counts by
  // state. A paused site stays Paused, and Resume then shows it as Unplugged.
  if (unbegun || site.status.state == SiteState::Idle || site.status.state == SiteState::Preparing) {
    site.status.state = SiteState::Unplugged;
  }
  Dispatch();
}

void Supervisor::ChipStarted(size_t index, const Text& serial) {
  Slot& site = sites_[index];
  site.status.firmwareQuestion = false;
  if (site.status.state == SiteState::Programming) site.status.serial = serial;
}

void Supervisor::FirmwareAsked(size_t index) {
  Slot& site = sites_[index];
  if (site.status.state == SiteState::Programming) site.status.firmwareQuestion = true;
}

void Supervisor::FirmwareDeclined(size_t index) {
  Slot& site = sites_[index];
  site.status.firmwareQuestion = false;
  if (site.status.state != SiteState::Programming) return;
  site.status.state = SiteState::Paused;
  site.status.firmwareDeclined = true;
  Dispatch();
}

void Supervisor::ChipDone(size_t index, const ChipResult& result) {
  Slot& site = sites_[index];
  SiteStatus& status = site.status;
  // A lost site's worker that woke up before it was ended finished its chip.
  if (status.state == SiteState::Lost && status.chipHeld) {
    // The site stays Lost; clearing the hold moves its chip from InProgress to the good or failed
    // count, so it is not counted twice.
    status.chipHeld = false;
    status.serial = result.serial;
    status.lastOk = result.ok;
    status.lastRecorded = result.recorded;
    ++(result.ok ? status.good : status.failed);
    if (!result.ok && rule_.stopOnFailure) failureStop_ = true;
    Dispatch();
    return;
  }
  if (status.state != SiteState::Programming) return;
  status.serial = result.serial;
  status.lastOk = result.ok;
  status.lastRecorded = result.recorded;
  if (result.ok) {
    ++status.good;
    status.failuresInRow = 0;
  } else {
    ++status.failed;
    ++status.failuresInRow;
    if (rule_.stopOnFailure) failureStop_ = true;
  }
  ShowIdle(site);
  // With a limit of 3, two failures leave the site idle and the third pauses it; a good chip in
  // between starts the count again. The test for 0 comes first because any count would reach a
  // limit of 0.
  if (!result.ok && rule_.siteFailureLimit != 0 && status.failuresInRow >= rule_.siteFailureLimit) {
    status.state = SiteState::Paused;
  }
  Dispatch();
}

void Supervisor::Lost(size_t index) {
  Slot& site = sites_[index];
  // A hung worker is reported lost again when its output closes. Without this return the second
  // call would see state Lost, clear chipHeld, and Ended would then miss the unknown chip.
  if (site.status.state == SiteState::Lost) return;
  site.status.stateWhenLost = site.status.state;
  site.status.chipHeld = site.status.state == SiteState::Programming;
  site.status.state = SiteState::Lost;
  site.status.pressWaiting = false;
  lostAny_ = true;
  Dispatch();
}

void Supervisor::Hung(size_t index) {
  sites_[index].status.hung = true;
  Lost(index);
}

bool Supervisor::Ended(size_t index) {
  SiteStatus& status = sites_[index].status;
  // False when ChipDone already took the held chip's result or when no chip was in progress, so a
  // chip is counted as unknown at most once.
  if (status.state != SiteState::Lost || !status.chipHeld) return false;
  status.chipHeld = false;
  status.chipUnknown = true;
  status.lastOk.reset();
  ++status.unknown;
  Dispatch();
  return true;
}

void Supervisor::Interrupt() {
  interrupted_ = true;
  DropWaitingPresses();
  Dispatch();
}

void Supervisor::Resume(size_t index) {
  Slot& site = sites_[index];
  if (site.status.state != SiteState::Paused) return;
  site.status.failuresInRow = 0;
  site.status.firmwareDeclined = false;
  ShowIdle(site);
  Dispatch();
}

bool Supervisor::SiteReady(size_t index) const { return MayStartUnpressed(sites_[index]); }

size_t Supervisor::Press() {
  // The ready sites first: the end of a lot goes to chips that start now.
  for (const bool ready : {true, false}) {
    // For a Total lot of 10 with 7 good and 1 in progress, three ready sites give two presses: 8
    // and 9 are below 10, then 10 ends the loop.
    for (Slot& site : sites_) {
      if (ready ? !MayStartUnpressed(site) : !MayKeepPress(site)) continue;
      // Each pressed site counts against the lot until it starts.
      if (rule_.kind == LotKind::Total && Good() + InProgress() + PressesWaiting() >= rule_.chips) break;
      site.status.pressWaiting = true;
    }
  }
  const uint32_t before = InProgress();
  Dispatch();
  // Counts only chips that really started: a press kept by a preparing site, or a site lost
  // because its port refused the chip, adds nothing.
  return InProgress() - before;
}

bool Supervisor::PressSite(size_t index) {
  Slot& site = sites_[index];
  if (!MayStartUnpressed(site)) return false;
  site.status.pressWaiting = true;
  Dispatch();
  return site.status.state == SiteState::Programming;
}

// The first match wins: an interrupted gang reports Interrupted even with failed chips or lost
// sites, and a lost site outranks a failed chip.
GangOutcome Supervisor::Outcome() const {
  if (interrupted_) return GangOutcome::Interrupted;
  if (lostAny_) return GangOutcome::SiteLost;
  if (Failed() > 0) return GangOutcome::ChipFailed;
  return GangOutcome::AllGood;
}

uint32_t Supervisor::Good() const {
  uint32_t good = 0;
  for (const Slot& site : sites_) good += site.status.good;
  return good;
}

uint32_t Supervisor::Failed() const {
  uint32_t failed = 0;
  for (const Slot& site : sites_) failed += site.status.failed;
  return failed;
}

uint32_t Supervisor::Unknown() const {
  uint32_t unknown = 0;
  for (const Slot& site : sites_) unknown += site.status.unknown;
  return unknown;
}

uint32_t Supervisor::InProgress() const {
  uint32_t busy = 0;
  for (const Slot& site : sites_) busy += site.status.state == SiteState::Programming || site.status.chipHeld ? 1 : 0;
  return busy;
}

bool Supervisor::MayStart(const Slot& site) const {
  return (!rule_.pressDriven || site.status.pressWaiting) && MayStartUnpressed(site);
}

bool Supervisor::MayStartUnpressed(const Slot& site) const {
  if (site.status.state != SiteState::Idle || !site.everReady || !site.status.plugged) return false;
  if (!MayEverStart(site)) return false;
  // A chip in progress may still be good: starting one more could pass the lot.
  return rule_.kind != LotKind::Total || Good() + InProgress() < rule_.chips;
}

// A paused, unplugged or preparing site may still start chips later, so the
// gang waits for it.
bool Supervisor::MayEverStart(const Slot& site) const {
  if (Stopping() || site.status.state == SiteState::Lost || site.status.state == SiteState::Finished) return false;
  switch (rule_.kind) {
    case LotKind::PerSite: return site.status.good < rule_.chips;
    // Chips in progress are left out on purpose, unlike in MayStartUnpressed: they may fail, and
    // an idle site must then still be there to replace them.
    case LotKind::Total: return Good() < rule_.chips;
    case LotKind::UntilStopped: return true;
  }
  return false;
}

// The operator put a chip into the socket of a site whose worker is still
// starting: the press waits for it rather than leave that chip unprogrammed.
bool Supervisor::MayKeepPress(const Slot& site) const {
  return rule_.pressWaitsForPreparing && site.status.state == SiteState::Preparing && site.status.plugged &&
         !site.status.pressWaiting && MayEverStart(site);
}

uint32_t Supervisor::PressesWaiting() const {
  uint32_t waiting = 0;
  for (const Slot& site : sites_) waiting += site.status.pressWaiting ? 1 : 0;
  return waiting;
}

void Supervisor::DropWaitingPresses() {
  for (Slot& site : sites_) site.status.pressWaiting = false;
}

void Supervisor::Dispatch() {
  if (finished_) return;
  // A worker found gone frees its chip for a site before it.
  for (bool again = true; again;) {
    again = false;
    for (Slot& site : sites_) {
      if (!MayStart(site)) continue;
      site.status.pressWaiting = false;
      // Set before the next site is looked at, so that InProgress already counts this chip and one
      // pass cannot overfill a Total lot.
      site.status.state = SiteState::Programming;
      site.status.lastOk.reset();
      site.status.serial.clear();
      // A refused chip never started, so the site is lost without chipHeld and its place in the
      // lot is free at once. The repeated passes end because each one needs a newly lost site.
      if (!site.port->StartChip()) {
        site.status.stateWhenLost = SiteState::Idle;
        site.status.state = SiteState::Lost;
        lostAny_ = true;
        again = true;
      }
    }
  }
  // Held chips of lost sites count here too, so the gang stays open until ChipDone or Ended
  // settles them.
  if (InProgress() > 0) return;
  for (const Slot& site : sites_) {
    if (MayEverStart(site)) return;
  }
  finished_ = true;
  DropWaitingPresses();
  for (Slot& site : sites_) {
    if (site.status.state == SiteState::Lost) continue;
    site.port->Finish();
    // A paused site is told to finish as well but keeps its state, so its status still shows that
    // it was paused.
    if (site.status.state != SiteState::Paused) site.status.state = SiteState::Finished;
  }
}

// A chip can end while its writer is gone; the site then becomes Unplugged and gets no chip until
// Ready.
void Supervisor::ShowIdle(Slot& site) { site.status.state = site.status.plugged ? SiteState::Idle : SiteState::Unplugged; }

}  // namespace tesvar::gang
