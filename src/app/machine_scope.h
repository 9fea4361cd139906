#pragma once
// What operator mode guards, kept once for the whole computer where only
// administrators write: the engineer password, OperatorMode, Records,
// Database and the released project. Every station folder of the computer
// reads the same place, so a copied folder cannot switch any of it off. The
// platform's store stands behind this port.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/password_hash.h"
#include "common/text.h"

namespace tesvar {

enum class StoredPassword { None, Damaged, Set };

struct ReleasedProject {
  Text path;         // full path, as the engineer released it
  Text fingerprint;  // the product fingerprint at the release
};

// A value the machine leaves unset is the station folder's Setting.ini to
// decide, as on a bench without machine settings.
struct MachineValues {
  std::optional<bool> operatorMode;
  std::optional<bool> records;
  std::optional<Text> database;
  std::optional<ReleasedProject> released;
};

enum class MachineValue { OperatorMode, Records, Database };

class IMachineScope {
public:
  virtual ~IMachineScope() = default;
  virtual MachineValues Values() const = 0;
  // None without a password; Damaged for anything the station did not
  // write, which no password unlocks.
  virtual StoredPassword ReadPassword(PasswordHash& hash) const = 0;
  // Whether this process may change machine scope (an elevated administrator).
  virtual bool Elevated() const = 0;
  [[nodiscard]] virtual bool WritePassword(const PasswordHash& hash) = 0;
  [[nodiscard]] virtual bool WriteReleased(const ReleasedProject& project) = 0;
  // An empty value leaves it to the station folders again.
  [[nodiscard]] virtual bool WriteValue(MachineValue which, TextView value) = 0;
  // Wrong engineer passwords of every front end and user (UTC milliseconds):
  // any process may add one, only an administrator takes them away.
  virtual std::vector<uint64_t> SignInFailures() const = 0;
  virtual void AddSignInFailure(uint64_t utcMs) = 0;
  virtual void ForgetSignInFailures() = 0;
};

// "on" or "off" in any case; anything else is no value.
std::optional<bool> OnOffValue(TextView text);

}  // namespace tesvar
