#pragma once
// One engineer password tried against machine scope, as every front end
// tries it: the computer's wait after wrong passwords comes first (the
// password is then not even derived), and each wrong one is kept for the
// next process.
#include <cstdint>

#include "app/machine_scope.h"

namespace tesvar {

enum class EngineerCheck { Accepted, Refused, NoPassword, Damaged, Wait };

struct EngineerCheckResult {
  EngineerCheck outcome = EngineerCheck::Refused;
  uint64_t waitMs = 0;  // Wait
};

// Whether a password may be tried now; Accepted when it may.
EngineerCheckResult EngineerMayTry(const IMachineScope& machine, uint64_t nowUtcMs);
EngineerCheckResult CheckEngineerPassword(IMachineScope& machine, IPasswordCrypto& crypto, TextView typed,
                                          uint64_t nowUtcMs);

// Whole seconds, rounded up, for the messages.
uint64_t WaitSeconds(uint64_t waitMs);

}  // namespace tesvar
