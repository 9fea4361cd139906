#pragma once
// The engineer commands that change machine scope: setting and resetting
// the password, releasing a project and the computer's operator-mode
// settings. Each needs an elevated administrator first and says so; each
// but the reset needs the current password when one is set; a damaged
// password locks them until it is reset.
#include <cstdint>
#include <functional>
#include <optional>

#include "app/machine_scope.h"

namespace tesvar::cmd {

class IEngineerConsole {
public:
  virtual ~IEngineerConsole() = default;
  // A line typed without echo after the text of `promptKey`; nothing at
  // the end of the input.
  virtual std::optional<Text> AskHidden(const char16_t* promptKey) = 0;
  // The text of `key` with its %s, if it has one.
  virtual void Say(const char16_t* key, TextView parameter = TextView()) = 0;
  virtual void Forget(Text& secret) = 0;
};

struct EngineerPorts {
  IMachineScope& machine;
  IPasswordCrypto& crypto;
  IEngineerConsole& console;
  // An event of the audit trail: whether an engineer proved the password,
  // what, and the value before and after.
  std::function<void(bool engineer, const char* event, const Text& oldValue, const Text& newValue)> audit;
  std::function<uint64_t()> nowUtcMs;
};

int SetEngineerPassword(EngineerPorts& ports);
int ResetEngineerPassword(EngineerPorts& ports);
// `load` reads the project: its full path and product fingerprint, or
// nothing when it is no project of this station.
int ReleaseProject(EngineerPorts& ports, TextView path,
                   const std::function<std::optional<ReleasedProject>()>& load);
// An empty value leaves the key to the station folders again.
int SetMachineValue(EngineerPorts& ports, MachineValue which, TextView value);

}  // namespace tesvar::cmd
