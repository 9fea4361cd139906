#include "ui/win/window_kept_answering.h"

namespace tesvar {

void WindowKeptAnswering::Waiting() {
  if (!waiting_) {
    waiting_ = true;
    // Input waits until the call ended: a click now would reach a station
    // in the middle of its press.
    wasEnabled_ = !EnableWindow(window_, FALSE);
    showWaiting_(true);
  }
  // Paint only; looking at the queue also lets other threads' and programs'
  // sent messages through. Timers and input stay queued for later.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
}

void WindowKeptAnswering::DoneWaiting() {
  if (!waiting_) return;
  waiting_ = false;
  if (wasEnabled_) EnableWindow(window_, TRUE);
  showWaiting_(false);
}

}  // namespace tesvar
