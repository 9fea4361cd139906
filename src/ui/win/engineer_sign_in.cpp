#include "ui/win/engineer_sign_in.h"

#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/engineer_check.h"
#include "app/win/machine_scope_registry.h"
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
  RegistryMachineScope machine;
  // Wrong passwords of any front end on the computer count: no dialog
  // while the computer waits.
  const EngineerCheckResult may = EngineerMayTry(machine, UtcNowMs());
  if (may.outcome == EngineerCheck::Wait) return LockedFor(may.waitMs, false);
  CEngineerSignInDlg dialog;
  if (dialog.DoModal(owner) != IDOK) return {};
  BcryptPasswordCrypto crypto;
  const EngineerCheckResult checked = CheckEngineerPassword(machine, crypto, dialog.Password(), UtcNowMs());
  WipeSecret(dialog.Password());
  const uint64_t now = GetTickCount64();
  if (checked.outcome == EngineerCheck::Accepted) {
    session.Accepted(now);
    return SignInAnswer{SignInOutcome::Accepted, 0, true};
  }
  if (checked.outcome == EngineerCheck::Wait) return LockedFor(checked.waitMs, false);
  session.Refused(now);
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
