/*
 * Turns a project file into a fingerprint in stages: tool configuration, document lines, project
 * values, digest. Each of the first three can fail, which ends the run with nullopt, so a later
 * stage never works on input that did not load.
 */
#include "core/win/project_file_fingerprint.h"

#include "app/tesvar_app.h"
#include "config/tool_config.h"
#include "core/project_fingerprint.h"
#include "core/project_values.h"
#include "core/win/bcrypt_digest.h"
#include "project/settings_document.h"
#include "project/win/cipher_library.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"

namespace tesvar {

std::optional<Text> ProjectFileFingerprint(const Text& path) {
  const CTesvarApp& app = TheApp();
  const std::optional<ToolConfig> config = ReadToolConfig(*app.SettingReader(), app.settingFile);
  if (!config) return std::nullopt;
  SettingsDocument document;
  bool loaded;
  {
    // Destroyed in reverse order: the cipher hold goes before the DLL directory, and both end
    // before the values are read.
    const ScopedDllDirectory system(app.systemFolder);
    const CipherLibraryHold cipher;
    loaded = LoadIniLines(document, path,
                          app.SettingReader()->GetString(app.settingFile, u"Config", u"ProjectKey", u"", 17));
  }
  if (!loaded) return std::nullopt;
  const std::optional<core::ProjectValues> values =
      core::ReadProjectValues(document, config->veskPackageDefault, config->vesk2PackageDefault);
  if (!values) return std::nullopt;
  core::BcryptDigest digest;
  return core::ProjectFingerprint(digest, *values);
}

}  // namespace tesvar
