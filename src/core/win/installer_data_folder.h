#pragma once
// The records' folder as the installer prepares it, as the system account,
// in %ProgramData%, where every user of the computer may make folders and
// links: made or taken by handle, never through a link, and only when its
// owner could change its rights anyway.
#include <windows.h>

#include <string>

#include "common/text.h"

namespace tesvar {

enum class DataFolderResult {
  Shared,          // the folder holds kSharedFolderRights
  Link,            // a junction, a symbolic link, or reached through one
  UntrustedOwner,  // owned by an account that is not an administrator
  Failed,          // cannot be made, opened or given its rights
};

struct DataFolderOutcome {
  DataFolderResult result = DataFolderResult::Failed;
  DWORD error = ERROR_SUCCESS;  // with Failed
  std::string owner;            // with UntrustedOwner: the owner's SID
};

// Makes `folder` (a full path) or opens the one there without following a
// link, checks what it is and who owns it, and sets kSharedFolderRights on
// the handle held open meanwhile, so the folder checked is the one changed.
DataFolderOutcome ShareDataFolderByHandle(const Text& folder);

// The system account, the Administrators group, or the account this process
// runs as when it is an administrator (Wine runs an installation as its one
// user, an administrator, who owns every file it makes).
bool IsTrustedFolderOwner(PSID owner);

}  // namespace tesvar
