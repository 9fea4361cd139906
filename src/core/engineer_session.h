#pragma once
// The engineer's sign-in at an operator-mode bench: five wrong passwords
// lock the sign-in for a minute, and an engineer who leaves the bench is
// signed out after a while without input. Times are a monotonic clock in
// milliseconds, given by the front end.
#include <cstdint>

namespace tesvar::core {

inline constexpr uint32_t kSignInFailuresBeforeLock = 5;
inline constexpr uint64_t kSignInLockMs = 60 * 1000;
inline constexpr uint64_t kDefaultIdleSignOutMs = 10 * 60 * 1000;

class EngineerSession {
public:
  explicit EngineerSession(uint64_t idleSignOutMs = kDefaultIdleSignOutMs) : idleSignOutMs_(idleSignOutMs) {}

  bool SignedIn() const { return signedIn_; }
  // 0 when a password may be tried now, else how long the lock lasts still.
  uint64_t LockRemainingMs(uint64_t nowMs);
  // The outcome of one tried password. A refusal that completes five in a
  // row starts the lock.
  void Accepted(uint64_t nowMs);
  void Refused(uint64_t nowMs);
  void Input(uint64_t nowMs);
  // True when the engineer was signed in and has been idle too long: the
  // session ends now.
  bool SignOutIfIdle(uint64_t nowMs);
  void SignOut() { signedIn_ = false; }

private:
  uint64_t idleSignOutMs_;
  bool signedIn_ = false;
  uint64_t lastInputMs_ = 0;
  uint32_t failures_ = 0;
  bool locked_ = false;
  uint64_t lockedAtMs_ = 0;
};

}  // namespace tesvar::core
