#pragma once
// The engineer's sign-in as every window of the station asks it: a locked
// sign-in refuses at once, the password is read again from machine scope at
// each try (a value damaged meanwhile unlocks nothing), five wrong ones lock
// it, and the computer's wait after wrong passwords of any front end holds.
#include <windows.h>

#include <cstdint>

#include "core/engineer_session.h"

namespace tesvar {

enum class SignInOutcome { Cancelled, Locked, Refused, Accepted };

struct SignInAnswer {
  SignInOutcome outcome = SignInOutcome::Cancelled;
  uint64_t lockedSeconds = 0;  // Locked
  bool tried = false;          // a password was typed and checked
};

SignInAnswer AskEngineerSignIn(HWND owner, core::EngineerSession& session);

// Milliseconds since the last keyboard or mouse input anywhere in the
// session: an engineer reading the screen with the mouse in hand is not idle.
uint64_t SessionIdleMs();

// Shows what a refused or locked sign-in means, in the current language.
void ShowSignInRefusal(HWND owner, const SignInAnswer& answer);

}  // namespace tesvar
