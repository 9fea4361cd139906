#include "cmd/win/site_pulse.h"

#include <windows.h>

#include "cmd/exit_codes.h"
#include "gang/site_protocol.h"
#include "gang/writer_call_watch.h"

namespace tesvar::cmd {
namespace {

std::string PlainLine(gang::SiteEventKind kind) {
  gang::SiteEvent event;
  event.kind = kind;
  return gang::SiteEventLine(event);
}

}  // namespace

SitePulse::SitePulse(Send send, WriterMark writerMark, std::chrono::milliseconds actionLimit)
    : send_(std::move(send)), writerMark_(std::move(writerMark)), actionLimit_(actionLimit) {
  thread_ = std::thread([this] { Beat(); });
}

SitePulse::~SitePulse() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SitePulse::PressBegins() {
  std::lock_guard<std::mutex> hold(mutex_);
  pressing_ = true;
}

void SitePulse::PressEnds() {
  std::lock_guard<std::mutex> hold(mutex_);
  pressing_ = false;
}

void SitePulse::Beat() {
  gang::WriterCallWatch watch(actionLimit_);
  std::unique_lock<std::mutex> hold(mutex_);
  while (!wake_.wait_for(hold, std::chrono::milliseconds(gang::kAliveEveryMs), [this] { return ending_; })) {
    if (!pressing_) continue;
    if (watch.Hung(writerMark_(), gang::WriterCallWatch::Clock::now())) {
      send_(PlainLine(gang::SiteEventKind::Hung));
      // The call may yet return and record its chip, which the gang no
      // longer counts: nothing of this press may reach the records.
      TerminateProcess(GetCurrentProcess(), kExitSiteLost);
    }
    send_(PlainLine(gang::SiteEventKind::Alive));
  }
}

}  // namespace tesvar::cmd
