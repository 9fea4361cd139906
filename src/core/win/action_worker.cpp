/*
 * Runs jobs one at a time on a single thread, created at the first Run. Run stores the job under
 * the mutex and signals wake_; the loop takes it, runs it and signals idle_, which the next Run
 * waits for.
 */
#include "core/win/action_worker.h"

namespace tesvar {

ActionWorker::~ActionWorker() {
  if (!thread_) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  SetEvent(wake_.Get());
  WaitForSingleObject(thread_.Get(), 5000);
}

bool ActionWorker::Start() {
  wake_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Manual reset and signalled from the start: the first Run does not wait, and a wait does not
  // use the signal up.
  idle_.Reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  if (!wake_ || !idle_) return false;
  thread_.Reset(CreateThread(nullptr, 0, &ActionWorker::Loop, this, 0, nullptr));
  return static_cast<bool>(thread_);
}

bool ActionWorker::Run(std::function<void()> job) {
  if (!thread_ && !Start()) return false;
  WaitForSingleObject(idle_.Get(), INFINITE);  // the last job is past its end message
  {
    const std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  // Reset before the wake: a short job could otherwise finish first and have its idle signal
  // erased, and the next Run would wait forever.
  ResetEvent(idle_.Get());
  SetEvent(wake_.Get());
  return true;
}

bool ActionWorker::WaitIdle(DWORD timeoutMs) const {
  return !thread_ || WaitForSingleObject(idle_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI ActionWorker::Loop(void* param) {
  auto* self = static_cast<ActionWorker*>(param);
  for (;;) {
    WaitForSingleObject(self->wake_.Get(), INFINITE);
    std::function<void()> job;
    {
      const std::lock_guard lock(self->mutex_);
      if (self->stop_) return 0;
      job = std::move(self->job_);
      self->job_ = nullptr;
    }
    if (job) job();
    SetEvent(self->idle_.Get());
  }
}

}  // namespace tesvar
