#pragma once
// The engineer password's hash in the common application-data folder
// (%ProgramData%\Tesvar\Engineer.pbkdf2): one per installation, whoever is
// signed in to Windows.
#include <optional>

#include "app/password_hash.h"

namespace tesvar {

enum class StoredPassword { None, Damaged, Set };

Text EngineerPasswordPath();
// None without a file; Damaged for a file that is not a hash the station
// wrote (it never unlocks anything).
StoredPassword ReadEngineerPassword(PasswordHash& hash);
// Written beside it under a unique name, then moved over the old one; the
// folder must exist.
[[nodiscard]] bool WriteEngineerPassword(const PasswordHash& hash);

}  // namespace tesvar
