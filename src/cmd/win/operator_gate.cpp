#include "cmd/win/operator_gate.h"

#include "app/engineer_check.h"
#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/machine_scope_registry.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/hidden_input.h"
#include "common/win/wipe_secret.h"
#include "common/utf8_text.h"
#include "core/operator_config.h"
#include "core/run_records.h"
#include "core/win/guarded_config.h"
#include "core/win/record_setup.h"

namespace tesvar::cmd {
namespace {

// A sign-in at the console is on the trail as the window's is, refused or not.
void AuditSignIn(bool accepted) {
  const CTesvarApp& app = TheApp();
  core::RunRecords records;
  ConfigureAuditRecords(records, *app.SettingReader(), app.settingFile, app.programFolder);
  const records::StoreStatus status = records.Audit(accepted, "sign_in", Text(), accepted ? u"ok" : u"refused");
  if (!status.Ok()) WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_RECORDS_UNAVAILABLE"), FromUtf8(status.reason)));
}

// The refusal of a password that was not (or could not be) accepted.
int Refused(const EngineerCheckResult& result) {
  const CTesvarApp& app = TheApp();
  switch (result.outcome) {
    case EngineerCheck::NoPassword:
      WriteErrLine(app.GetLanguageText(u"IDS_OPERATOR_MODE_NO_PASSWORD"));
      break;
    case EngineerCheck::Damaged:
      WriteErrLine(app.GetLanguageText(u"IDS_ENGINEER_PASSWORD_DAMAGED"));
      break;
    case EngineerCheck::Wait:
      WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_ENGINEER_PASSWORD_WAIT"),
                                       DecimalText(WaitSeconds(result.waitMs))));
      break;
    case EngineerCheck::Refused:
    case EngineerCheck::Accepted:
      WriteErrLine(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_REFUSED"));
      break;
  }
  return kExitSetUp;
}
}  // namespace

int CheckOperatorMode(const CommandLine& line) {
  const CTesvarApp& app = TheApp();
  if (!StationOperatorConfig(*app.SettingReader(), app.settingFile).operatorMode) return kExitOk;
  RegistryMachineScope machine;
  const EngineerCheckResult may = EngineerMayTry(machine, UtcNowMs());
  if (may.outcome == EngineerCheck::NoPassword || may.outcome == EngineerCheck::Damaged) return Refused(may);
  // Which project may be programmed is the project choice's to say.
  if (!line.engineer) return kExitOk;
  if (may.outcome == EngineerCheck::Wait) return Refused(may);
  std::optional<Text> typed = ReadHiddenLine(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_PROMPT") + u" ");
  BcryptPasswordCrypto crypto;
  const EngineerCheckResult checked =
      typed ? CheckEngineerPassword(machine, crypto, *typed, UtcNowMs()) : EngineerCheckResult{};
  if (typed) WipeSecret(*typed);
  const bool accepted = checked.outcome == EngineerCheck::Accepted;
  // A password that was tried, right or wrong, is on the trail.
  if (accepted || checked.outcome == EngineerCheck::Refused) AuditSignIn(accepted);
  return accepted ? kExitOk : Refused(checked);
}

}  // namespace tesvar::cmd
