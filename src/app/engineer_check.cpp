/*
 * Decides whether an engineer password may be tried, then tries it. The stored hash's state is
 * settled first, then the wait earned by earlier failures, and only then is the typed text
 * compared. A mismatch is recorded, which feeds the next call's wait.
 */
#include "app/engineer_check.h"

#include "app/sign_in_throttle.h"

namespace tesvar {

EngineerCheckResult EngineerMayTry(const IMachineScope& machine, uint64_t nowUtcMs) {
  PasswordHash stored;
  switch (machine.ReadPassword(stored)) {
    case StoredPassword::None:
      return {EngineerCheck::NoPassword, 0};
    case StoredPassword::Damaged:
      return {EngineerCheck::Damaged, 0};
    case StoredPassword::Set:
      break;
  }
  const uint64_t wait = SignInWaitMs(machine.SignInFailures(), nowUtcMs);
  if (wait != 0) return {EngineerCheck::Wait, wait};
  return {EngineerCheck::Accepted, 0};
}

EngineerCheckResult CheckEngineerPassword(IMachineScope& machine, IPasswordCrypto& crypto, TextView typed,
                                          uint64_t nowUtcMs) {
  const EngineerCheckResult may = EngineerMayTry(machine, nowUtcMs);
  if (may.outcome != EngineerCheck::Accepted) return may;
  // Read again: a value changed since the wait was looked at unlocks only
  // if it is whole.
  PasswordHash stored;
  if (machine.ReadPassword(stored) == StoredPassword::Set && PasswordMatches(crypto, stored, typed)) {
    return {EngineerCheck::Accepted, 0};
  }
  // Also reached when the second read finds the hash gone or damaged, so that attempt counts as a
  // failure too.
  machine.AddSignInFailure(nowUtcMs);
  return {EngineerCheck::Refused, 0};
}

// 1 ms gives 1 and 2000 ms give 2, so a running wait is not shown as 0.
uint64_t WaitSeconds(uint64_t waitMs) { return (waitMs + 999) / 1000; }

}  // namespace tesvar
