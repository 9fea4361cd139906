// Operator mode in the window: what is locked, the engineer's sign-in and
// the automatic sign-out.
#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/engineer_password_file.h"
#include "core/production_settings_seen.h"
#include "res/resource.h"
#include "ui/win/engineer_sign_in.h"
#include "ui/win/tesvar_dlg.h"

namespace tesvar {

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
  station_.SetOperatorMode(true);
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
  const SignInAnswer answer = AskEngineerSignIn(Hwnd(), engineer_);
  if (answer.outcome == SignInOutcome::Cancelled) return;
  if (answer.outcome != SignInOutcome::Accepted) {
    if (answer.tried) station_.Audit("sign_in", Text(), u"refused");
    ShowSignInRefusal(Hwnd(), answer);
    return;
  }
  station_.SetEngineerSignedIn(true);
  station_.Audit("sign_in", Text(), u"ok");
  ApplyBenchLocks();
}

void CTesvarDlg::OnEngineerSignOut() {
  if (!engineer_.SignedIn()) return;
  station_.SignOutEngineer(u"operator");
  engineer_.SignOut();
  ApplyBenchLocks();
}

void CTesvarDlg::AuditSettingsSeen() {
  core::AuditSettingsSeen(TheApp().Profile(), *TheApp().SettingReader(), TheApp().settingFile, &digest_,
                          [this](const char* what, const Text& oldValue, const Text& newValue) {
                            station_.Audit(what, oldValue, newValue);
                          });
}

void CTesvarDlg::OnSignOutTimer() {
  if (!engineer_.SignedIn()) return;
  const uint64_t now = GetTickCount64();
  const uint64_t idle = SessionIdleMs();
  engineer_.Input(idle <= now ? now - idle : 0);
  if (!engineer_.SignOutIfIdle(now)) return;
  station_.SignOutEngineer(u"idle");
  ApplyBenchLocks();
  ShowStatus(u"IDS_ENGINEER_SIGNED_OUT_IDLE", Text());
}

}  // namespace tesvar
