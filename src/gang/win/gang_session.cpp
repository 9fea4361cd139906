#include "gang/win/gang_session.h"

#include <algorithm>
#include <cstdint>

namespace tesvar::gang {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker told to stop may take to close its writer.
constexpr DWORD kWorkerExitMs = 30000;
// The exit code of a worker that could not list the writers.
constexpr int kListerFailed = 3;
// The watcher's lines come in as this site's, which no site ever is.
constexpr size_t kWatcherSite = SIZE_MAX;
// A wake-up comes in as this one's.
constexpr size_t kWakeSite = SIZE_MAX - 1;

Text Quoted(const Text& text) { return u"\"" + text + u"\""; }

}  // namespace

GangSession::GangSession(LotRule rule, Text workerOptions, SiteApproval approval)
    : workerOptions_(std::move(workerOptions)), approval_(std::move(approval)), gang_(rule, {}) {}

GangSession::~GangSession() = default;

int GangSession::ListAttachedWriters(const Text& project, std::vector<AttachedWriter>& writers) {
  SiteLineQueue queue;
  SiteProcess lister;
  if (!lister.Launch(u"gang-writers --project " + Quoted(project), 0, queue)) return kListerFailed;
  for (SiteLine line; queue.Pop(line, std::chrono::hours(1)) && !line.closed;) {
    if (std::optional<AttachedWriter> writer = ParseWriterListLine(line.line)) writers.push_back(std::move(*writer));
  }
  const DWORD code = lister.WaitForExit(kWorkerExitMs);
  return code == STILL_ACTIVE ? kListerFailed : static_cast<int>(code);
}

size_t GangSession::AddSite(const AttachedWriter& writer) {
  const size_t site = writers_.size();
  writers_.push_back(writer);
  chips_.push_back(0);
  heard_.push_back(Clock::now());
  busy_.push_back(false);
  endBy_.emplace_back();
  workers_.push_back(std::make_unique<SiteProcess>());
  const bool launched =
      workers_.back()->Launch(u"gang-site --writer " + FromLatin1(writer.identityHex) + workerOptions_, site, queue_, &approval_);
  gang_.AddSite(workers_.back().get());
  if (!launched) gang_.Lost(site);
  return site;
}

bool GangSession::WatchForWriters(const Text& project, size_t mostSites) {
  mostSites_ = mostSites;
  watcher_ = std::make_unique<SiteProcess>();
  return watcher_->Launch(u"gang-watch --project " + Quoted(project), kWatcherSite, queue_);
}

// One writer joins per step, so that each front end sees each new site.
std::optional<SiteUpdate> GangSession::JoinListed() {
  while (!waiting_.empty() && writers_.size() < mostSites_) {
    const AttachedWriter writer = waiting_.front();
    waiting_.erase(waiting_.begin());
    const bool known = std::any_of(writers_.begin(), writers_.end(),
                                   [&](const AttachedWriter& w) { return w.identityHex == writer.identityHex; });
    if (known || gang_.Finished() || gang_.Stopping()) continue;
    SiteUpdate update;
    update.site = AddSite(writer);
    update.joined = true;
    return update;
  }
  waiting_.clear();
  return std::nullopt;
}

// A worker programming a chip that no longer says so is lost: it says so
// every second of a press, a firmware update included. One waiting for the
// answer to its firmware question waits for a person: it is silent, not lost.
std::optional<size_t> GangSession::LoseSilentSites() {
  for (size_t i = 0; i < writers_.size(); ++i) {
    const bool programming =
        gang_.Site(i).state == SiteState::Programming && !gang_.Site(i).firmwareQuestion;
    if (programming && !busy_[i]) heard_[i] = Clock::now();
    busy_[i] = programming;
    if (programming && Clock::now() - heard_[i] > silentLimit_) {
      busy_[i] = false;
      gang_.Lost(i);
      return i;
    }
  }
  return std::nullopt;
}

void GangSession::EndLostWorkers() {
  for (size_t i = 0; i < writers_.size(); ++i) {
    if (gang_.Site(i).state != SiteState::Lost) continue;
    if (!endBy_[i]) {
      workers_[i]->Finish();
      endBy_[i] = Clock::now() + std::chrono::milliseconds(kWorkerExitMs);
    } else if (Clock::now() >= *endBy_[i]) {
      // Its output closes when it has ended; that line says Ended.
      workers_[i]->Terminate();
    }
  }
}

std::optional<SiteUpdate> GangSession::Step(std::chrono::milliseconds wait) {
  if (const std::optional<size_t> silent = LoseSilentSites()) {
    SiteUpdate lost;
    lost.site = *silent;
    return lost;
  }
  EndLostWorkers();
  if (std::optional<SiteUpdate> joined = JoinListed()) return joined;
  SiteLine message;
  if (!queue_.Pop(message, wait)) return std::nullopt;
  if (message.site == kWakeSite) return std::nullopt;
  if (message.site == kWatcherSite) {
    if (message.closed) return std::nullopt;
    if (std::optional<AttachedWriter> writer = ParseWriterListLine(message.line)) listing_.push_back(std::move(*writer));
    if (std::string_view(message.line).substr(0, message.line.find('\r')) == kListedLine) {
      waiting_ = std::move(listing_);
      listing_.clear();
    }
    return JoinListed();
  }
  SiteUpdate update;
  update.site = message.site;
  heard_[update.site] = Clock::now();
  if (message.closed) {
    // Every line it wrote came before: whatever it did not report, it never will.
    gang_.Lost(update.site);
    workers_[update.site]->Terminate();
    workers_[update.site]->WaitForExit(kWorkerExitMs);
    update.chipUnknown = gang_.Ended(update.site);
    if (update.chipUnknown) update.chip = ++chips_[update.site];
    return update;
  }
  update.event = ParseSiteEvent(message.line);
  if (!update.event) return std::nullopt;
  const SiteEvent& event = *update.event;
  switch (event.kind) {
    case SiteEventKind::Alive: break;
    case SiteEventKind::Ready:
      if (!event.port.empty()) writers_[update.site].port = event.port;
      gang_.Ready(update.site);
      break;
    case SiteEventKind::Unplugged: gang_.Unplugged(update.site); break;
    case SiteEventKind::Started: gang_.ChipStarted(update.site, event.serial); break;
    case SiteEventKind::Question: gang_.FirmwareAsked(update.site); break;
    case SiteEventKind::Declined: gang_.FirmwareDeclined(update.site); break;
    case SiteEventKind::Hung: gang_.Hung(update.site); break;
    case SiteEventKind::Done:
      update.chip = ++chips_[update.site];
      gang_.ChipDone(update.site, ChipResult{event.ok, event.serial, event.error, event.recorded});
      break;
  }
  return update;
}

void GangSession::Wake() { queue_.Push(SiteLine{kWakeSite, false, {}}); }

void GangSession::AnswerFirmware(size_t site, bool update) { workers_[site]->AnswerFirmware(update); }

void GangSession::WaitForWorkers() {
  if (watcher_) watcher_->Finish();
  for (const auto& worker : workers_) worker->WaitForExit(kWorkerExitMs);
  if (watcher_) watcher_->WaitForExit(kWorkerExitMs);
}

}  // namespace tesvar::gang
