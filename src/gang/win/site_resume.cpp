/*
 * Turns a resume request from another process into a site's index, through one named auto-reset
 * event per site whose name both sides build from the station folder and the last identity digits.
 */
#include "gang/win/site_resume.h"

#include "app/win/bench_lock.h"
#include "common/win/win_text.h"

namespace tesvar::gang {
namespace {

Text EventName(const Text& programFolder, const Text& lastDigits) {
  return u"Local\\Tesvar.Resume." + BenchFolderKey(programFolder) + u"." + lastDigits;
}

}  // namespace

void SiteResumeRequests::Add(const std::string& identityHex) {
  const Text last = ToUpperAscii(FromLatin1(identityHex.size() > 8 ? identityHex.substr(identityHex.size() - 8) : identityHex));
  // A failed create still takes its place, so that an index in events_ stays the site's number.
  events_.emplace_back(CreateEventW(nullptr, FALSE, FALSE, wnd::W(EventName(programFolder_, last))));
}

std::vector<size_t> SiteResumeRequests::Taken() {
  std::vector<size_t> taken;
  for (size_t i = 0; i < events_.size(); ++i) {
    // A successful wait resets the event, so a request is reported once.
    if (events_[i] && WaitForSingleObject(events_[i].Get(), 0) == WAIT_OBJECT_0) taken.push_back(i);
  }
  return taken;
}

bool AskSiteToResume(const Text& programFolder, const Text& identity) {
  const wnd::ScopedHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, wnd::W(EventName(programFolder, identity))));
  return event && SetEvent(event.Get()) != FALSE;
}

}  // namespace tesvar::gang
