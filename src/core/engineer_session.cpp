#include "core/engineer_session.h"

namespace tesvar::core {

uint64_t EngineerSession::LockRemainingMs(uint64_t nowMs) {
  if (!locked_) return 0;
  // A clock that went back would otherwise stretch the lock without end or
  // end it at once; the lock starts again from now instead.
  if (nowMs < lockedAtMs_) lockedAtMs_ = nowMs;
  const uint64_t elapsed = nowMs - lockedAtMs_;
  if (elapsed >= kSignInLockMs) {
    locked_ = false;
    failures_ = 0;
    return 0;
  }
  return kSignInLockMs - elapsed;
}

void EngineerSession::Accepted(uint64_t nowMs) {
  if (LockRemainingMs(nowMs) != 0) return;
  failures_ = 0;
  signedIn_ = true;
  lastInputMs_ = nowMs;
}

void EngineerSession::Refused(uint64_t nowMs) {
  if (LockRemainingMs(nowMs) != 0) return;
  if (++failures_ < kSignInFailuresBeforeLock) return;
  locked_ = true;
  lockedAtMs_ = nowMs;
}

void EngineerSession::Input(uint64_t nowMs) {
  if (signedIn_) lastInputMs_ = nowMs;
}

bool EngineerSession::SignOutIfIdle(uint64_t nowMs) {
  if (!signedIn_ || idleSignOutMs_ == 0) return false;
  if (nowMs < lastInputMs_) lastInputMs_ = nowMs;
  if (nowMs - lastInputMs_ < idleSignOutMs_) return false;
  signedIn_ = false;
  return true;
}

}  // namespace tesvar::core
