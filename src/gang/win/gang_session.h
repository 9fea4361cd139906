#pragma once
// A running gang as every front end drives it: one worker process per site,
// their lines fed to the supervisor one at a time, and the silence rule.
// The front end only shows what each step reports and presses.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "common/text.h"
#include "gang/site_choice.h"
#include "gang/site_protocol.h"
#include "gang/supervisor.h"
#include "gang/win/site_process.h"

namespace tesvar::gang {

// What one step did to one site. A worker that ended or fell silent has no
// event.
struct SiteUpdate {
  size_t site = 0;
  std::optional<SiteEvent> event;
  uint32_t chip = 0;  // Done: the site's chip number, from 1
  bool joined = false;  // a writer plugged in during the gang became this new site
  // The lost site's worker has ended without its chip's outcome: `chip` is
  // an attempt the gang does not count (its serial number is spent).
  bool chipUnknown = false;
};

class GangSession {
 public:
  // `workerOptions` follow every site's command line (the project, the
  // firmware answer); every site's worker is sent `approval` first.
  GangSession(LotRule rule, Text workerOptions, SiteApproval approval);
  ~GangSession();
  GangSession(const GangSession&) = delete;
  GangSession& operator=(const GangSession&) = delete;

  // The attached writers, as a worker lists them; the worker's exit code.
  static int ListAttachedWriters(const Text& project, std::vector<AttachedWriter>& writers);

  // A worker silent this long mid-chip is lost ([Production] SiteSilentSeconds).
  void SetSilentLimit(std::chrono::milliseconds limit) { silentLimit_ = limit; }
  // Each worker's line posts `message` to the window.
  void WakeWindow(HWND window, UINT message) { queue_.WakeWindow(window, message); }
  // Starts a worker for the writer; its site's index.
  size_t AddSite(const AttachedWriter& writer);
  // A gang of every writer: a writer plugged in while it runs becomes a new
  // site, up to `mostSites`. A worker of the project watches the bench.
  bool WatchForWriters(const Text& project, size_t mostSites);
  // Waits up to `wait` for one worker's line and hands it to the supervisor.
  std::optional<SiteUpdate> Step(std::chrono::milliseconds wait);
  // The site's chips started from now on belong to an automated handler's
  // cycle, which their records keep (empty: none).
  void SetCycle(size_t site, const std::string& cycleId) {
    workers_[site]->SetCycle(ChipCommand{cycleId, static_cast<uint32_t>(site + 1)});
  }
  // Makes a Step that waits return at once (from any thread).
  void Wake();
  // The answer to the site's firmware question (SiteEventKind::Question).
  void AnswerFirmware(size_t site, bool update);
  // Once the supervisor finished: gives every worker time to close its writer.
  void WaitForWorkers();

  Supervisor& Gang() { return gang_; }
  const Supervisor& Gang() const { return gang_; }
  const AttachedWriter& Writer(size_t site) const { return writers_[site]; }

 private:
  // The site it found silent, if any.
  std::optional<size_t> LoseSilentSites();
  // A lost site's worker is told to stop, and ended once it had the time
  // every worker has to close its writer: until then it may still finish
  // its chip, which the supervisor counts against the lot.
  void EndLostWorkers();
  // A listing of the watcher ended: its new writers join.
  std::optional<SiteUpdate> JoinListed();

  Text workerOptions_;
  SiteApproval approval_;
  Supervisor gang_;
  // Before the workers: their reader threads push here until they end.
  SiteLineQueue queue_;
  std::vector<std::unique_ptr<SiteProcess>> workers_;
  std::vector<AttachedWriter> writers_;
  std::vector<uint32_t> chips_;
  std::vector<std::chrono::steady_clock::time_point> heard_;
  std::vector<bool> busy_;
  std::vector<std::optional<std::chrono::steady_clock::time_point>> endBy_;  // lost: told to stop, ended then
  std::chrono::milliseconds silentLimit_{120000};
  std::unique_ptr<SiteProcess> watcher_;
  std::vector<AttachedWriter> listing_;  // the watcher's listing so far
  std::vector<AttachedWriter> waiting_;  // listed, not yet joined
  size_t mostSites_ = 0;
};

}  // namespace tesvar::gang
