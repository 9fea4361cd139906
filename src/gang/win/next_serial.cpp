/*
 * Moves a project file on to the next free serial number once a gang has claimed some in a records
 * file. The records are read first, and the project file is written only when they yield a number.
 */
#include "gang/win/next_serial.h"

#include <optional>

#include "common/utf8_text.h"
#include "core/win/record_setup.h"
#include "project/code_serial.h"
#include "records/connection_string.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"
#include "records/sqlite_serial_claims.h"

namespace tesvar::gang {
namespace {

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

NextSerialResult SaveNextUnclaimedSerial(SettingsDocument& document, core::ProjectValues values,
                                         const Text& projectPath, const Text& projectKey, const Text& systemFolder,
                                         const Text& database, const Text& programFolder) {
  NextSerialResult result;
  // On a line's server the server's counter holds the next serial number,
  // as for a single station of the line.
  if (records::ClassifyDatabase(ToUtf8(database)) != records::DatabaseKind::File) return result;
  // An empty setting selects the default records file; a configured one is resolved against the
  // program folder.
  Text path;
  if (database.empty()) {
    path = DefaultRecordsPath();
  } else if (!ResolveDatabasePath(database, programFolder, path)) {
    path.clear();
  }
  std::optional<uint64_t> next;
  const records::StoreStatus status = records::ReadNextClaimedSerial(
      ToUtf8(path), kBusyTimeoutMs, ParseFieldValue(values.code, values.codeFormat), next);
  if (!status.Ok()) {
    result.outcome = NextSerialOutcome::RecordsUnavailable;
    result.reason = FromUtf8(status.reason);
    return result;
  }
  // No number leaves the outcome at NoClaims and the project file as it was.
  if (!next) return result;
  // `values` is our own copy, so the caller's serial stays unchanged.
  values.serial = PrintFieldValue(*next, values.snFormat);
  core::WriteProjectValues(document, values);
  bool saved;
  {
    // The braces limit the DLL directory change to the save.
    const ScopedDllDirectory system(systemFolder);
    saved = SaveIniLinesReplacing(document, projectPath, projectKey);
  }
  result.outcome = saved ? NextSerialOutcome::Saved : NextSerialOutcome::SaveFailed;
  return result;
}

}  // namespace tesvar::gang
