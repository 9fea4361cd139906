/*
 * Carries out the engineer commands: setting or resetting the password, releasing a project and
 * setting a machine value. RunEngineerCommand builds the registry, crypto, console, audit and
 * clock ports and hands them to one action, whose result becomes the exit code. Any other command
 * returns kExitUsage.
 */
#include "cmd/win/engineer_command.h"

#include <windows.h>

#include "app/tesvar_app.h"
#include "app/win/bcrypt_password_crypto.h"
#include "app/win/machine_scope_registry.h"
#include "cmd/engineer_actions.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "cmd/win/hidden_input.h"
#include "common/win/wipe_secret.h"
#include "common/win/win_text.h"
#include "core/run_records.h"
#include "core/win/project_file_fingerprint.h"
#include "core/win/record_setup.h"

namespace tesvar::cmd {

namespace {

class ConsoleAsker final : public IEngineerConsole {
public:
  std::optional<Text> AskHidden(const char16_t* promptKey) override {
    return ReadHiddenLine(TheApp().GetLanguageText(promptKey) + u" ");
  }
  void Say(const char16_t* key, TextView parameter) override {
    const Text text = TheApp().GetLanguageText(key);
    WriteErrLine(parameter.empty() ? text : FormatWithOneString(text, parameter));
  }
  void Forget(Text& secret) override { WipeSecret(secret); }
};

Text FullPath(const Text& path) {
  wchar_t full[MAX_PATH] = {};
  // With too small a buffer the call returns the size it needs, never less than MAX_PATH, and on
  // failure 0; in both cases the path stays as given.
  const DWORD n = GetFullPathNameW(wnd::W(path), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? wnd::FromW(full, n) : path;
}

MachineValue ValueOf(const Text& key) {
  if (key == u"OperatorMode") return MachineValue::OperatorMode;
  // Every key but the two named here becomes Database, so a new machine value needs its own test.
  return key == u"Records" ? MachineValue::Records : MachineValue::Database;
}

}  // namespace

int RunEngineerCommand(const CommandLine& line) {
  CTesvarApp& app = TheApp();
  RegistryMachineScope machine;
  BcryptPasswordCrypto crypto;
  ConsoleAsker console;
  // A password's change is on the trail of the folder it was made from.
  const auto audit = [&app](bool engineer, const char* event, const Text& oldValue, const Text& newValue) {
    // Records are configured anew for each event, and the outcome of the write does not reach the
    // action that asked for it.
    core::RunRecords records;
    ConfigureAuditRecords(records, *app.SettingReader(), app.settingFile, app.programFolder);
    (void)records.Audit(engineer, event, oldValue, newValue);
  };
  EngineerPorts ports{machine, crypto, console, audit, &UtcNowMs};
  switch (line.command) {
    case Command::EngineerSetPassword:
      return SetEngineerPassword(ports);
    case Command::EngineerResetPassword:
      return ResetEngineerPassword(ports);
    case Command::EngineerRelease: {
      const Text path = FullPath(line.project);
      // The fingerprint is taken when ReleaseProject calls this, not before; a file that gives
      // none yields nullopt.
      return ReleaseProject(ports, path, [&path]() -> std::optional<ReleasedProject> {
        const std::optional<Text> fingerprint = ProjectFileFingerprint(path);
        if (!fingerprint) return std::nullopt;
        return ReleasedProject{path, *fingerprint};
      });
    }
    case Command::EngineerSetMachine:
      return SetMachineValue(ports, ValueOf(line.machineKey), line.machineValue);
    default:
      return kExitUsage;
  }
}

}  // namespace tesvar::cmd
