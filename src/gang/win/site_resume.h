#pragma once
// A paused site of a running gang goes on when another program asks
// (TesvarCmd gang --resume-site), as when its operator presses R: one named
// event per site, by the station folder and the last 8 hexadecimal digits of
// its writer's identity. A request for a site that is not paused is dropped.
#include <windows.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "common/win/scoped.h"

namespace tesvar::gang {

class SiteResumeRequests {
 public:
  explicit SiteResumeRequests(Text programFolder) : programFolder_(std::move(programFolder)) {}
  // The next site, in the order the gang adds them.
  void Add(const std::string& identityHex);
  // The sites asked to go on since the last call.
  std::vector<size_t> Taken();

 private:
  Text programFolder_;
  std::vector<wnd::ScopedHandle> events_;
};

// False when no running gang of the folder has a site of that writer
// (`identity`: the last 8 hexadecimal digits, upper case).
bool AskSiteToResume(const Text& programFolder, const Text& identity);

}  // namespace tesvar::gang
