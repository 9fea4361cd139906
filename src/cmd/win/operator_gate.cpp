#include "cmd/win/operator_gate.h"

#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/engineer_password_file.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/hidden_input.h"
#include "common/win/wipe_secret.h"
#include "common/utf8_text.h"
#include "core/operator_config.h"
#include "core/run_records.h"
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

}  // namespace

int CheckOperatorMode(const CommandLine& line) {
  const CTesvarApp& app = TheApp();
  if (!core::ReadOperatorConfig(*app.SettingReader(), app.settingFile).operatorMode) return kExitOk;
  PasswordHash stored;
  if (ReadEngineerPassword(stored) != StoredPassword::Set) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_OPERATOR_MODE_NO_PASSWORD"), EngineerPasswordPath()));
    return kExitSetUp;
  }
  if (line.project.empty() && !line.engineer) return kExitOk;
  if (!line.engineer) {
    WriteErrLine(app.GetLanguageText(u"IDS_PROJECT_NEEDS_ENGINEER"));
    return kExitUsage;
  }
  std::optional<Text> typed = ReadHiddenLine(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_PROMPT") + u" ");
  BcryptPasswordCrypto crypto;
  const bool matches = typed && PasswordMatches(crypto, stored, *typed);
  if (typed) WipeSecret(*typed);
  if (typed) AuditSignIn(matches);
  if (matches) return kExitOk;
  WriteErrLine(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_REFUSED"));
  return kExitSetUp;
}

}  // namespace tesvar::cmd
