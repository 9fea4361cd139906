/*
 * Decides whether a command may go on in operator mode. With the mode off it passes at once; with
 * it on, an engineer password must be stored even for the ordinary project, and naming another
 * project also needs the engineer option and the right password.
 */
#include "cmd/win/operator_gate.h"

#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/engineer_password_file.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/hidden_input.h"
#include "common/win/wipe_secret.h"
#include "core/operator_config.h"

namespace tesvar::cmd {

int CheckOperatorMode(const CommandLine& line) {
  const CTesvarApp& app = TheApp();
  if (!core::ReadOperatorConfig(*app.SettingReader(), app.settingFile).operatorMode) return kExitOk;
  PasswordHash stored;
  if (ReadEngineerPassword(stored) != StoredPassword::Set) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_OPERATOR_MODE_NO_PASSWORD"), EngineerPasswordPath()));
    return kExitSetUp;
  }
  // Giving the engineer option asks for the password even when no project is named.
  if (line.project.empty() && !line.engineer) return kExitOk;
  if (!line.engineer) {
    WriteErrLine(app.GetLanguageText(u"IDS_PROJECT_NEEDS_ENGINEER"));
    return kExitUsage;
  }
  std::optional<Text> typed = ReadHiddenLine(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_PROMPT") + u" ");
  BcryptPasswordCrypto crypto;
  // The end of the input counts as a wrong password.
  const bool matches = typed && PasswordMatches(crypto, stored, *typed);
  if (typed) WipeSecret(*typed);
  if (matches) return kExitOk;
  WriteErrLine(app.GetLanguageText(u"IDS_ENGINEER_SIGN_IN_REFUSED"));
  return kExitSetUp;
}

}  // namespace tesvar::cmd
