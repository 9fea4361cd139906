#pragma once
// A window whose thread waits for the line's server: it goes on painting
// and answering other programs, takes no input (as under a message box) and
// says what it waits for.
#include <windows.h>

#include <functional>

#include "records/bounded_call.h"

namespace tesvar {

class WindowKeptAnswering : public records::WaitingCaller {
 public:
  // `showWaiting(true)` once a wait began, `showWaiting(false)` when it ended.
  WindowKeptAnswering(HWND window, std::function<void(bool)> showWaiting)
      : window_(window), showWaiting_(std::move(showWaiting)) {}

  void Waiting() override;
  void DoneWaiting() override;

 private:
  HWND window_;
  std::function<void(bool)> showWaiting_;
  bool waiting_ = false;
  bool wasEnabled_ = false;
};

}  // namespace tesvar
