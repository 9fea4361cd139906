/*
 * Runs one engineer sign-in from the lock check to the answer, and shows the message that belongs
 * to a refused one. The session passed in holds the lock state: it is asked before the dialog
 * opens and told the outcome of each checked password. The answer can then go to
 * ShowSignInRefusal, which shows nothing for an accepted or cancelled sign-in.
 */
#include "ui/win/engineer_sign_in.h"

#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/engineer_password_file.h"
#include "common/win/wipe_secret.h"
#include "ui/win/engineer_sign_in_dlg.h"
#include "ui/win/station_message_box.h"

namespace tesvar {
namespace {

constexpr uint64_t kMsPerSecond = 1000;

SignInAnswer LockedFor(uint64_t ms, bool tried) {
  // Rounds up, so a lock with 1 ms left reads as 1 second and one with 1001 ms as 2; a running
  // lock is not shown as 0 seconds.
  return SignInAnswer{SignInOutcome::Locked, (ms + kMsPerSecond - 1) / kMsPerSecond, tried};
}

}  // namespace

SignInAnswer AskEngineerSignIn(HWND owner, core::EngineerSession& session) {
  const uint64_t lockedMs = session.LockRemainingMs(GetTickCount64());
  if (lockedMs != 0) return LockedFor(lockedMs, false);
  CEngineerSignInDlg dialog;
  // Leaving without OK gives the default answer, Cancelled, and the session is told nothing, so it
  // does not count as a wrong password.
  if (dialog.DoModal(owner) != IDOK) return {};
  PasswordHash stored;
  BcryptPasswordCrypto crypto;
  // When the file yields no set password the comparison is skipped, and the try is refused like a
  // wrong password.
  const bool matches =
      ReadEngineerPassword(stored) == StoredPassword::Set && PasswordMatches(crypto, stored, dialog.Password());
  WipeSecret(dialog.Password());
  // The clock is read again because the dialog may have stood open for a long time.
  const uint64_t now = GetTickCount64();
  if (matches) {
    session.Accepted(now);
    return SignInAnswer{SignInOutcome::Accepted, 0, true};
  }
  session.Refused(now);
  // This refusal may be the one that starts the lock; the answer is then Locked, with tried set.
  const uint64_t nowLockedMs = session.LockRemainingMs(now);
  return nowLockedMs != 0 ? LockedFor(nowLockedMs, true) : SignInAnswer{SignInOutcome::Refused, 0, true};
}

uint64_t SessionIdleMs() {
  LASTINPUTINFO input{};
  input.cbSize = sizeof input;
  if (!GetLastInputInfo(&input)) return 0;
  // Both tick counts are 32 bits wide and wrap after about 49.7 days. The unsigned difference
  // stays right across the wrap: 0x10 - 0xFFFFFFF0 gives 32 ms.
  return static_cast<DWORD>(GetTickCount() - input.dwTime);
}

void ShowSignInRefusal(HWND owner, const SignInAnswer& answer) {
  const CTesvarApp& app = TheApp();
  if (answer.outcome == SignInOutcome::Locked) {
    ShowAppMessageBox(owner, FormatWithOneString(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_LOCKED"),
                                                 DecimalText(answer.lockedSeconds)));
  } else if (answer.outcome == SignInOutcome::Refused) {
    ShowAppMessageBox(owner, app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_REFUSED"));
  }
}

}  // namespace tesvar
