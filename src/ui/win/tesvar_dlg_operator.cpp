// Operator mode in the window: what is locked, the engineer's sign-in and
// the automatic sign-out.
#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/engineer_password_file.h"
#include "common/win/wipe_secret.h"
#include "core/production_settings_seen.h"
#include "res/resource.h"
#include "ui/win/engineer_sign_in_dlg.h"
#include "ui/win/tesvar_dlg.h"

namespace tesvar {

namespace {
constexpr uint64_t kMsPerSecond = 1000;

// Milliseconds since the last keyboard or mouse input anywhere in the
// session: an engineer reading the screen with the mouse in hand is not idle.
uint64_t IdleMs() {
  LASTINPUTINFO input{};
  input.cbSize = sizeof input;
  if (!GetLastInputInfo(&input)) return 0;
  return static_cast<DWORD>(GetTickCount() - input.dwTime);
}
}  // namespace

bool CTesvarDlg::SetUpOperatorMode() {
  operatorConfig_ = core::ReadOperatorConfig(*TheApp().SettingReader(), TheApp().settingFile);
  engineer_ = core::EngineerSession(operatorConfig_.idleSignOutMs);
  if (!operatorConfig_.operatorMode) {
    // The bench as it always was: no sign-in to offer.
    if (mainMenu_ != nullptr) {
      DeleteMenu(mainMenu_, ID_ENGINEER_SIGN_IN, MF_BYCOMMAND);
      DeleteMenu(mainMenu_, ID_ENGINEER_SIGN_OUT, MF_BYCOMMAND);
    }
    return true;
  }
  // No password (or a damaged file) would leave the bench either locked for
  // good or open to anyone: neither is a station to run.
  PasswordHash stored;
  if (ReadEngineerPassword(stored) != StoredPassword::Set) {
    ShowMessage(u"IDS_OPERATOR_MODE_NO_PASSWORD", EngineerPasswordPath());
    return false;
  }
  ApplyBenchLocks();
  return true;
}

bool CTesvarDlg::LockedForOperator(core::BenchCommand command) {
  if (core::CommandAllowed(command, Access())) return false;
  ShowMessage(u"IDS_LOCKED_FOR_OPERATOR", Text());
  return true;
}

void CTesvarDlg::OnEngineerSignIn() {
  if (!operatorConfig_.operatorMode || engineer_.SignedIn()) return;
  const uint64_t lockedMs = engineer_.LockRemainingMs(GetTickCount64());
  if (lockedMs != 0) {
    ShowMessage(u"IDS_ENGINEER_SIGN_IN_LOCKED", DecimalText((lockedMs + kMsPerSecond - 1) / kMsPerSecond));
    return;
  }
  CEngineerSignInDlg dialog;
  if (dialog.DoModal(Hwnd()) != IDOK) return;
  // Read again at every sign-in: a password changed meanwhile counts, and a
  // file damaged meanwhile unlocks nothing.
  PasswordHash stored;
  BcryptPasswordCrypto crypto;
  const bool matches =
      ReadEngineerPassword(stored) == StoredPassword::Set && PasswordMatches(crypto, stored, dialog.Password());
  WipeSecret(dialog.Password());
  const uint64_t now = GetTickCount64();
  if (!matches) {
    station_.Audit("sign_in", Text(), u"refused");
    engineer_.Refused(now);
    const uint64_t nowLockedMs = engineer_.LockRemainingMs(now);
    if (nowLockedMs != 0) {
      ShowMessage(u"IDS_ENGINEER_SIGN_IN_LOCKED", DecimalText((nowLockedMs + kMsPerSecond - 1) / kMsPerSecond));
    } else {
      ShowMessage(u"IDS_ENGINEER_SIGN_IN_REFUSED", Text());
    }
    return;
  }
  engineer_.Accepted(now);
  station_.SetEngineerSignedIn(true);
  station_.Audit("sign_in", Text(), u"ok");
  ApplyBenchLocks();
}

void CTesvarDlg::OnEngineerSignOut() {
  if (!engineer_.SignedIn()) return;
  station_.Audit("sign_out", Text(), u"operator");
  engineer_.SignOut();
  station_.SetEngineerSignedIn(false);
  ApplyBenchLocks();
}

void CTesvarDlg::AuditSettingsSeen() {
  IProfileStore* profile = TheApp().Profile();
  if (profile == nullptr) return;
  const core::SettingValues now = core::ProductionSettingsNow(*TheApp().SettingReader(), TheApp().settingFile);
  const Text seen = profile->ReadString(u"Production", u"SettingsSeen");
  for (const core::SettingChange& change : core::SettingsChangedSince(seen, now)) {
    station_.Audit("setting", change.key + u"=" + change.oldValue, change.key + u"=" + change.newValue);
  }
  profile->WriteString(u"Production", u"SettingsSeen", core::SeenSettingsText(now));
}

void CTesvarDlg::OnSignOutTimer() {
  if (!engineer_.SignedIn()) return;
  const uint64_t now = GetTickCount64();
  const uint64_t idle = IdleMs();
  engineer_.Input(idle <= now ? now - idle : 0);
  if (!engineer_.SignOutIfIdle(now)) return;
  station_.Audit("sign_out", Text(), u"idle");
  station_.SetEngineerSignedIn(false);
  ApplyBenchLocks();
  ShowStatus(u"IDS_ENGINEER_SIGNED_OUT_IDLE", Text());
}

}  // namespace tesvar
