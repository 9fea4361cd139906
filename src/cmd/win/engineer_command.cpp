/*
 * Sets or replaces the stored engineer password at the console. When a usable one is stored, the
 * current password must match first; the new one is then read twice, checked, hashed and written.
 * Every refusal prints a localised message and gives the set-up exit code, and each line that was
 * read is wiped before the function returns.
 */
#include "cmd/win/engineer_command.h"

#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/engineer_password_file.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/hidden_input.h"
#include "common/win/wipe_secret.h"
#include "common/win/station_data_folder.h"
#include "core/win/record_setup.h"

namespace tesvar::cmd {

namespace {
Text Localised(const char16_t* key) { return TheApp().GetLanguageText(key); }

int Refuse(const char16_t* key) {
  WriteErrLine(Localised(key));
  return kExitSetUp;
}
}  // namespace

int SetEngineerPassword() {
  BcryptPasswordCrypto crypto;
  PasswordHash stored;
  // A damaged file is replaced like a missing one: it never unlocked anything.
  if (ReadEngineerPassword(stored) == StoredPassword::Set) {
    std::optional<Text> current = ReadHiddenLine(Localised(u"IDS_ENGINEER_PASSWORD_CURRENT") + u" ");
    const bool matches = current && PasswordMatches(crypto, stored, *current);
    // Wiped before the result is acted on, because the refusal below returns at once.
    if (current) WipeSecret(*current);
    if (!matches) return Refuse(u"IDS_ENGINEER_PASSWORD_WRONG");
  }
  std::optional<Text> chosen = ReadHiddenLine(Localised(u"IDS_ENGINEER_PASSWORD_NEW") + u" ");
  // If the input ends at the first prompt the second is not shown, and the mismatch message
  // follows.
  std::optional<Text> repeated = chosen ? ReadHiddenLine(Localised(u"IDS_ENGINEER_PASSWORD_REPEAT") + u" ") : std::nullopt;
  int result = kExitOk;
  // Two equal empty lines pass this test and are caught by the empty check next.
  if (!chosen || !repeated || *chosen != *repeated) {
    result = Refuse(u"IDS_ENGINEER_PASSWORD_MISMATCH");
  } else if (CheckNewPassword(*chosen) == NewPasswordCheck::Empty) {
    result = Refuse(u"IDS_ENGINEER_PASSWORD_EMPTY");
  } else if (CheckNewPassword(*chosen) == NewPasswordCheck::TooLong) {
    result = Refuse(u"IDS_ENGINEER_PASSWORD_TOO_LONG");
  } else {
    // The folder is the records' too: made as the station makes it, so that
    // every operator of the computer can write the records in it.
    const std::optional<PasswordHash> made = HashNewPassword(crypto, *chosen);
    // The chain stops at the first failure: without a hash no folder is made, and without the
    // folder nothing is written.
    result = made && CreateSharedFolder(CommonStationDataFolder()).Ok() && WriteEngineerPassword(*made)
                 ? kExitOk
                 : Refuse(u"IDS_ENGINEER_PASSWORD_NOT_SAVED");
  }
  if (chosen) WipeSecret(*chosen);
  if (repeated) WipeSecret(*repeated);
  if (result == kExitOk) WriteErrLine(Localised(u"IDS_ENGINEER_PASSWORD_SET"));
  return result;
}

}  // namespace tesvar::cmd
