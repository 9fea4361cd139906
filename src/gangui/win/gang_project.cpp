/*
 * Reads a project file through the cipher library into values and a fingerprint.
 */
#include "gangui/win/gang_project.h"

#include "app/tesvar_app.h"
#include "core/project_fingerprint.h"
#include "core/win/bcrypt_digest.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"

namespace tesvar::gangui {

Text ProjectKey() {
  const CTesvarApp& app = TheApp();
  return app.SettingReader()->GetString(app.settingFile, u"Config", u"ProjectKey", u"", 17);
}

// On failure `project` may be partly filled, so callers load into a local one and move it over on
// success.
bool LoadGangProject(const Text& path, const ToolConfig& config, GangProject& project) {
  project.path = path;
  bool loaded;
  {
    // The system folder serves as DLL directory just for this block, while the cipher is taken and
    // the file read.
    const ScopedDllDirectory system(TheApp().systemFolder);
    project.cipher = std::make_unique<CipherLibraryHold>();
    loaded = LoadIniLines(project.document, path, ProjectKey());
  }
  if (!loaded) return false;
  std::optional<core::ProjectValues> values =
      core::ReadProjectValues(project.document, config.veskPackageDefault, config.vesk2PackageDefault);
  if (!values) return false;
  project.values = std::move(*values);
  core::BcryptDigest digest;
  project.fingerprint = core::ProjectFingerprint(digest, project.values);
  return true;
}

}  // namespace tesvar::gangui
