#pragma once
// Brings an installation's Setting.ini forward to a newer shipped file, on
// disk. The installer runs it as the system account, so every file is
// opened as itself, never through a link, and written through the handle
// that was checked: a copy of the old file is written first, and a failure
// while the file is rewritten puts the old bytes back.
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
  Link,            // `linkPath` (Setting.ini or the shipped file) is a link, a second
                   // name of a file, or no file: nothing changed
};

struct SettingsMergeOutcome {
  SettingsMergeResult result = SettingsMergeResult::CannotRead;
  size_t addedKeys = 0;
  size_t addedSections = 0;
  Text linkPath;
};

// `backupPath` must not exist yet: an earlier backup is never overwritten.
[[nodiscard]] SettingsMergeOutcome MergeSettingsFile(const Text& installedPath, const Text& shippedPath,
                                                     const Text& backupPath);

// "Setting.ini" beside it as "Setting.ini.<label>.bak", or with "-2", "-3"
// after the label when an earlier backup has that name.
Text SettingsBackupPath(const Text& installedPath, TextView label);

}  // namespace tesvar
