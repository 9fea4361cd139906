// Operator mode in the window: what is locked, the engineer's sign-in and
// the automatic sign-out.
#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/machine_scope_registry.h"
#include "core/project_fingerprint.h"
#include "core/released_project.h"
#include "core/production_settings_seen.h"
#include "common/win/win_text.h"
#include "res/resource.h"
#include "ui/win/engineer_sign_in.h"
#include "ui/win/tesvar_dlg.h"
#include "core/win/guarded_config.h"

namespace tesvar {

// Returns true at once when operator mode is off, and false after a message when the stored
// password is missing or damaged. Only a usable password goes on to tell the core and apply the
// locks. The session is rebuilt here with the configured idle limit, so it starts anew.
bool CTesvarDlg::SetUpOperatorMode() {
  operatorConfig_ = StationOperatorConfig(*TheApp().SettingReader(), TheApp().settingFile);
  engineer_ = core::EngineerSession(operatorConfig_.idleSignOutMs);
  if (!operatorConfig_.operatorMode) {
    // The bench as it always was: no sign-in to offer.
    if (mainMenu_ != nullptr) {
      DeleteMenu(mainMenu_, ID_ENGINEER_SIGN_IN, MF_BYCOMMAND);
      DeleteMenu(mainMenu_, ID_ENGINEER_SIGN_OUT, MF_BYCOMMAND);
    }
    return true;
  }
  // No password would leave the bench either locked for good or open to
  // anyone, and a damaged one unlocks nothing: neither is a station to run.
  PasswordHash stored;
  switch (RegistryMachineScope().ReadPassword(stored)) {
    case StoredPassword::None:
      ShowMessage(u"IDS_OPERATOR_MODE_NO_PASSWORD", Text());
      return false;
    case StoredPassword::Damaged:
      ShowMessage(u"IDS_ENGINEER_PASSWORD_DAMAGED", Text());
      return false;
    case StoredPassword::Set:
      break;
  }
  // The operator's profile may not choose what is programmed.
  TheApp().rememberCurrentFile = false;
  station_.SetOperatorMode(true);
  ApplyBenchLocks();
  return true;
}

// Passes three gates in turn: a release that may be chosen, a file that exists and loads, and a
// fingerprint equal to the released one. Each refusal shows its own reason with the released path.
// A mismatch is found only after LoadProject has replaced the station's project, so a caller that
// gets false must not carry on; startup stops and OnOpenProject ends the dialog.
bool CTesvarDlg::LoadReleasedProject() {
  CTesvarApp& app = TheApp();
  // Read again from the machine's values on each call, so the check does not rest on an older copy
  // in released_.
  released_ = RegistryMachineScope().Values().released;
  core::ProjectAsk ask;
  ask.operatorMode = true;
  const core::ProjectChoice choice = core::ChooseProject(ask, released_);
  const Text named = released_ ? released_->path : Text();
  if (choice.refusal != core::ProjectRefusal::None) {
    ShowMessage(core::ProjectRefusalKey(choice.refusal), named);
    return false;
  }
  // Named before loading: a named project keeps its own code. The
  // fingerprint is the file's, before any field shows it.
  app.currentFile = choice.path;
  if (GetFileAttributesW(wnd::W(choice.path)) == INVALID_FILE_ATTRIBUTES || !LoadProject(choice.path)) {
    ShowMessage(core::ProjectRefusalKey(core::ProjectRefusal::ReleasedMissing), named);
    return false;
  }
  // The fingerprint is computed from the values just loaded into the station, not from the
  // window's fields.
  const core::ProjectRefusal changed =
      core::CheckLoadedProject(true, released_, core::ProjectFingerprint(digest_, station_.Project()));
  if (changed != core::ProjectRefusal::None) {
    ShowMessage(core::ProjectRefusalKey(changed), named);
    return false;
  }
  return true;
}

// Without operator mode nothing is released, so no elevation is needed. OnOpenProject asks this
// before the file dialog, so the engineer learns of it before choosing a file.
bool CTesvarDlg::MayRelease() {
  if (!operatorConfig_.operatorMode || RegistryMachineScope().Elevated()) return true;
  ShowMessage(u"IDS_ENGINEER_NEEDS_ELEVATION", Text());
  return false;
}

// Runs after a successful save or open, with currentFile and the project already up to date, as
// both go into the release.
void CTesvarDlg::ReleaseCurrentProject() {
  if (!operatorConfig_.operatorMode) return;
  const ReleasedProject project{TheApp().currentFile, station_.CurrentFingerprint()};
  // The same path and fingerprint need no new release, so saving an unchanged project works
  // without elevation and adds no audit entry.
  if (released_ && core::SameProjectPath(released_->path, project.path) && released_->fingerprint == project.fingerprint) {
    return;
  }
  RegistryMachineScope machine;
  // Saving does not go through MayRelease, so elevation is checked here too. The file is already
  // written by then; only the release stays as it was.
  if (!machine.Elevated()) {
    ShowMessage(u"IDS_RELEASED_PROJECT_CHANGED", project.path);
    return;
  }
  if (!machine.WriteReleased(project)) {
    ShowMessage(u"IDS_ENGINEER_MACHINE_NOT_SAVED", Text());
    return;
  }
  // Audited before released_ is overwritten, because the old path and fingerprint are taken from
  // it.
  station_.Audit("project_released", released_ ? released_->path + u" " + released_->fingerprint : Text(),
                 project.path + u" " + project.fingerprint);
  released_ = project;
  ShowStatus(u"IDS_PROJECT_RELEASED", project.path);
}

// Callers return at once on true, since the message has already been shown here.
bool CTesvarDlg::LockedForOperator(core::BenchCommand command) {
  if (core::CommandAllowed(command, Access())) return false;
  ShowMessage(u"IDS_LOCKED_FOR_OPERATOR", Text());
  return true;
}

void CTesvarDlg::OnEngineerSignIn() {
  if (!operatorConfig_.operatorMode || engineer_.SignedIn()) return;
  const SignInAnswer answer = AskEngineerSignIn(Hwnd(), engineer_);
  // A cancelled dialog leaves no audit entry and shows no message. Other failures show the reason,
  // but are audited as refused only when the answer says a try was made.
  if (answer.outcome == SignInOutcome::Cancelled) return;
  if (answer.outcome != SignInOutcome::Accepted) {
    if (answer.tried) station_.Audit("sign_in", Text(), u"refused");
    ShowSignInRefusal(Hwnd(), answer);
    return;
  }
  // The dialog worked on engineer_, so the core has to be told separately; the locks are applied
  // after both know.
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
  // The core compares the settings and reports each change through the callback, which writes it
  // to the station's audit trail. The core:: prefix is needed, as the bare name would find this
  // method.
  core::AuditSettingsSeen(TheApp().Profile(), *TheApp().SettingReader(), TheApp().settingFile, &digest_,
                          [this](const char* what, const Text& oldValue, const Text& newValue) {
                            station_.Audit(what, oldValue, newValue);
                          });
}

void CTesvarDlg::OnSignOutTimer() {
  if (!engineer_.SignedIn()) return;
  const uint64_t now = GetTickCount64();
  const uint64_t idle = SessionIdleMs();
  // Turns the idle time into the moment of the last input: at tick 500000 with 20000 ms idle, that
  // is 480000. An idle time larger than the tick count gives 0, as the unsigned subtraction would
  // otherwise wrap to a huge value.
  engineer_.Input(idle <= now ? now - idle : 0);
  if (!engineer_.SignOutIfIdle(now)) return;
  station_.SignOutEngineer(u"idle");
  ApplyBenchLocks();
  ShowStatus(u"IDS_ENGINEER_SIGNED_OUT_IDLE", Text());
}

}  // namespace tesvar
