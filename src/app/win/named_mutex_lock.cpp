#include "app/win/named_mutex_lock.h"

#include "common/win/win_text.h"

namespace tesvar {

namespace {
// A holder that hangs would otherwise stop every front end's counting.
constexpr DWORD kLockWaitMs = 5000;
}  // namespace

NamedMutexLock::NamedMutexLock(const Text& name) : mutex_(CreateMutexW(nullptr, FALSE, wnd::W(name))) {
  if (mutex_ == nullptr) OutputDebugStringW(L"Tesvar: the counters' lock could not be created\n");
}

NamedMutexLock::~NamedMutexLock() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool NamedMutexLock::Lock() {
  if (mutex_ == nullptr) return false;
  // An abandoned mutex (a holder killed) is ours now; the profile it was
  // writing holds either the old or the new count.
  const DWORD waited = WaitForSingleObject(mutex_, kLockWaitMs);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void NamedMutexLock::Unlock() {
  if (mutex_ != nullptr) ReleaseMutex(mutex_);
}

}  // namespace tesvar
