#pragma once
// The project a gang window programs, read as the station reads it.
#include <memory>

#include "common/text.h"
#include "config/tool_config.h"
#include "core/project_values.h"
#include "project/settings_document.h"
#include "project/win/cipher_library.h"

namespace tesvar::gangui {

struct GangProject {
  Text path;
  SettingsDocument document;
  core::ProjectValues values;
  Text fingerprint;
  // The cipher stays loaded for the write of the next serial number.
  std::unique_ptr<CipherLibraryHold> cipher;
};

// False when the file cannot be read as a project.
[[nodiscard]] bool LoadGangProject(const Text& path, const ToolConfig& config, GangProject& project);

// The installation's project key.
Text ProjectKey();

}  // namespace tesvar::gangui
