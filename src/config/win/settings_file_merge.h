#pragma once
// Brings an installation's Setting.ini forward to a newer shipped file, on
// disk: a copy of the old file is written first, and the file is replaced in
// one move, so a failure at any point leaves the old file as it was.
#include <cstddef>

#include "common/text.h"

namespace tesvar {

enum class SettingsMergeResult {
  Merged,          // additions written, the old file kept as the backup
  UpToDate,        // nothing to add: nothing written, no backup
  CannotRead,      // the installed file
  CannotReadShipped,
  CannotBackUp,    // nothing changed
  CannotWrite,     // nothing changed; the backup stays
};

struct SettingsMergeOutcome {
  SettingsMergeResult result = SettingsMergeResult::CannotRead;
  size_t addedKeys = 0;
  size_t addedSections = 0;
};

// `backupPath` must not exist yet: an earlier backup is never overwritten.
[[nodiscard]] SettingsMergeOutcome MergeSettingsFile(const Text& installedPath, const Text& shippedPath,
                                                     const Text& backupPath);

// "Setting.ini" beside it as "Setting.ini.<label>.bak", or with "-2", "-3"
// after the label when an earlier backup has that name.
Text SettingsBackupPath(const Text& installedPath, TextView label);

}  // namespace tesvar
