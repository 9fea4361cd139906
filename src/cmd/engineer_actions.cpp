/*
 * Runs each engineer command as a row of gates, where the first one that fails ends the command
 * with its exit code: elevation, then the current password, then the write to machine scope, then
 * the audit event and the closing message. The helpers say their own refusal, so a caller only
 * passes their code on. The reset leaves the password gate out. Nothing is kept here between
 * calls; what lasts goes through the ports. An audit event is sent only once the write has
 * succeeded.
 */
#include "cmd/engineer_actions.h"

#include "app/engineer_check.h"
#include "cmd/exit_codes.h"
#include "common/utf8_text.h"
#include "records/connection_string.h"

namespace tesvar::cmd {

namespace {

int Refuse(EngineerPorts& ports, const char16_t* key, TextView parameter = TextView()) {
  ports.console.Say(key, parameter);
  return kExitSetUp;
}

// The current password when one is set. kExitOk also when none is set yet.
int ProveEngineer(EngineerPorts& ports, bool& proved) {
  // Cleared first, because kExitOk alone does not mean that a password was given: with none set
  // the result is kExitOk and `proved` stays false, which is what the trail then records.
  proved = false;
  // Asked before the prompt, so that nobody types a password while a wait is running or the stored
  // one is damaged.
  const EngineerCheckResult may = EngineerMayTry(ports.machine, ports.nowUtcMs());
  switch (may.outcome) {
    case EngineerCheck::NoPassword:
      return kExitOk;
    case EngineerCheck::Damaged:
      return Refuse(ports, u"IDS_ENGINEER_PASSWORD_DAMAGED");
    case EngineerCheck::Wait:
      return Refuse(ports, u"IDS_ENGINEER_PASSWORD_WAIT", DecimalText(WaitSeconds(may.waitMs)));
    case EngineerCheck::Accepted:
    case EngineerCheck::Refused:
      break;
  }
  std::optional<Text> typed = ports.console.AskHidden(u"IDS_ENGINEER_PASSWORD_CURRENT");
  const EngineerCheckResult checked =
      typed ? CheckEngineerPassword(ports.machine, ports.crypto, *typed, ports.nowUtcMs()) : EngineerCheckResult{};
  // The typed text is forgotten before the outcome is looked at, so each return below leaves it
  // wiped.
  if (typed) ports.console.Forget(*typed);
  // The check takes the time anew and can itself answer Wait, so this outcome is handled a second
  // time rather than reported as a wrong password.
  if (checked.outcome == EngineerCheck::Wait) {
    return Refuse(ports, u"IDS_ENGINEER_PASSWORD_WAIT", DecimalText(WaitSeconds(checked.waitMs)));
  }
  if (checked.outcome != EngineerCheck::Accepted) return Refuse(ports, u"IDS_ENGINEER_PASSWORD_WRONG");
  proved = true;
  return kExitOk;
}

// Has a single return at the end, so that both typed texts are forgotten on success and on each
// refusal; an early return added here would skip that.
int AskAndKeepNewPassword(EngineerPorts& ports) {
  std::optional<Text> chosen = ports.console.AskHidden(u"IDS_ENGINEER_PASSWORD_NEW");
  std::optional<Text> repeated = chosen ? ports.console.AskHidden(u"IDS_ENGINEER_PASSWORD_REPEAT") : std::nullopt;
  int result = kExitOk;
  // Input that ends at either prompt counts as a mismatch. Two equal empty lines pass this test
  // and are refused as empty by the next one.
  if (!chosen || !repeated || *chosen != *repeated) {
    result = Refuse(ports, u"IDS_ENGINEER_PASSWORD_MISMATCH");
  } else if (CheckNewPassword(*chosen) == NewPasswordCheck::Empty) {
    result = Refuse(ports, u"IDS_ENGINEER_PASSWORD_EMPTY");
  } else if (CheckNewPassword(*chosen) == NewPasswordCheck::TooLong) {
    result = Refuse(ports, u"IDS_ENGINEER_PASSWORD_TOO_LONG");
  } else {
    const std::optional<PasswordHash> made = HashNewPassword(ports.crypto, *chosen);
    // A failed hash and a failed write give the same message, and the hash is written only if it
    // was made.
    if (!made || !ports.machine.WritePassword(*made)) result = Refuse(ports, u"IDS_ENGINEER_PASSWORD_NOT_SAVED");
  }
  if (chosen) ports.console.Forget(*chosen);
  if (repeated) ports.console.Forget(*repeated);
  return result;
}

const char16_t* KeyOf(MachineValue which) {
  switch (which) {
    case MachineValue::OperatorMode: return u"OperatorMode";
    case MachineValue::Records: return u"Records";
    case MachineValue::Database: return u"Database";
  }
  return u"";
}

// As the trail shows it: "Key=value", a database's password hidden.
Text ValueText(const MachineValues& values, MachineValue which) {
  // A value that is not set gives an empty text, so the trail can tell "Records=" (not set) from
  // "Records=off".
  const auto onOff = [](const std::optional<bool>& v) { return v ? Text(*v ? u"on" : u"off") : Text(); };
  Text value;
  if (which == MachineValue::OperatorMode) value = onOff(values.operatorMode);
  if (which == MachineValue::Records) value = onOff(values.records);
  if (which == MachineValue::Database && values.database) {
    value = FromUtf8(records::RedactConnectionString(ToUtf8(*values.database)));
  }
  return Text(KeyOf(which)) + u"=" + value;
}

// True means that the refusal has already been said and the caller must stop.
bool RefusedWithoutElevation(EngineerPorts& ports) {
  if (ports.machine.Elevated()) return false;
  ports.console.Say(u"IDS_ENGINEER_NEEDS_ELEVATION");
  return true;
}

}  // namespace

int SetEngineerPassword(EngineerPorts& ports) {
  if (RefusedWithoutElevation(ports)) return kExitSetUp;
  bool proved = false;
  if (const int proven = ProveEngineer(ports, proved); proven != kExitOk) return proven;
  if (const int kept = AskAndKeepNewPassword(ports); kept != kExitOk) return kept;
  // `proved` is false here when the first password of a computer is set, since there was none to
  // ask for.
  ports.audit(proved, "password_set", Text(), Text());
  ports.console.Say(u"IDS_ENGINEER_PASSWORD_SET");
  return kExitOk;
}

// Never calls ProveEngineer, so it also works when the password is forgotten or damaged; elevation
// is the only gate. The failures are cleared after the new password is stored, so a reset that
// fails leaves them as they were.
int ResetEngineerPassword(EngineerPorts& ports) {
  if (RefusedWithoutElevation(ports)) return kExitSetUp;
  if (const int kept = AskAndKeepNewPassword(ports); kept != kExitOk) return kept;
  // The wrong guesses were against the old password.
  ports.machine.ForgetSignInFailures();
  ports.audit(false, "password_reset", Text(), Text());
  ports.console.Say(u"IDS_ENGINEER_PASSWORD_RESET");
  return kExitOk;
}

// ProveEngineer lets a computer without a password through, so that case has to be refused here
// before it is called. `load` runs only after the password gate, and `path` serves only to name a
// project that could not be read.
int ReleaseProject(EngineerPorts& ports, TextView path,
                   const std::function<std::optional<ReleasedProject>()>& load) {
  if (RefusedWithoutElevation(ports)) return kExitSetUp;
  PasswordHash stored;
  // Releasing is the engineer's: a computer without a password has none.
  if (ports.machine.ReadPassword(stored) == StoredPassword::None) return Refuse(ports, u"IDS_OPERATOR_MODE_NO_PASSWORD");
  bool proved = false;
  if (const int proven = ProveEngineer(ports, proved); proven != kExitOk) return proven;
  const std::optional<ReleasedProject> project = load();
  if (!project) return Refuse(ports, u"IDS_RELEASED_PROJECT_UNREADABLE", path);
  // Read before the write, which replaces the released project; afterwards the old path and
  // fingerprint could not be put in the trail.
  const std::optional<ReleasedProject> before = ports.machine.Values().released;
  if (!ports.machine.WriteReleased(*project)) return Refuse(ports, u"IDS_ENGINEER_MACHINE_NOT_SAVED");
  ports.audit(proved, "project_released", before ? before->path + u" " + before->fingerprint : Text(),
              project->path + u" " + project->fingerprint);
  ports.console.Say(u"IDS_PROJECT_RELEASED", project->path);
  return kExitOk;
}

int SetMachineValue(EngineerPorts& ports, MachineValue which, TextView value) {
  if (RefusedWithoutElevation(ports)) return kExitSetUp;
  bool proved = false;
  if (const int proven = ProveEngineer(ports, proved); proven != kExitOk) return proven;
  const Text before = ValueText(ports.machine.Values(), which);
  if (!ports.machine.WriteValue(which, value)) return Refuse(ports, u"IDS_ENGINEER_MACHINE_NOT_SAVED");
  // The values are read again after the write, so the trail shows what machine scope now holds and
  // not the text that was passed in.
  ports.audit(proved, "machine_setting", before, ValueText(ports.machine.Values(), which));
  ports.console.Say(u"IDS_ENGINEER_MACHINE_SAVED");
  return kExitOk;
}

}  // namespace tesvar::cmd
