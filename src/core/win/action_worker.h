#pragma once
// The thread that runs writer actions. It is started once and kept: under
// Wine a new thread per run costs about 12 ms, more than the station's
// whole budget for a chip.
#include <windows.h>

#include <functional>
#include <mutex>

#include "common/win/scoped.h"

namespace tesvar {

class ActionWorker {
public:
  ActionWorker() = default;
  ~ActionWorker();
  ActionWorker(const ActionWorker&) = delete;
  ActionWorker& operator=(const ActionWorker&) = delete;

  // Runs `job` on the worker once the previous job has returned; false when
  // the thread could not be started.
  [[nodiscard]] bool Run(std::function<void()> job);
  // Signalled while no job runs.
  HANDLE IdleEvent() const { return idle_.Get(); }
  // Waits until the last job has returned.
  bool WaitIdle(DWORD timeoutMs) const;

private:
  static DWORD WINAPI Loop(void* self);
  bool Start();

  std::mutex mutex_;
  std::function<void()> job_;
  bool stop_ = false;
  wnd::ScopedHandle wake_;
  wnd::ScopedHandle idle_;
  wnd::ScopedHandle thread_;
};

}  // namespace tesvar
