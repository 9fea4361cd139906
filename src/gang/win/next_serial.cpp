/*
 * Reads the next serial number from the claims in the records database and writes it into the
 * project's settings file. Follow does this while a gang runs and Finish at its end; both go
 * through Save, where the site count tells them apart and running_ decides whether a running
 * gang's number needs writing.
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

NextSerialWriter::NextSerialWriter(SettingsDocument& document, core::ProjectValues values, Text projectPath,
                                   Text projectKey, Text systemFolder, Text database, Text programFolder)
    : document_(document),
      values_(std::move(values)),
      projectPath_(std::move(projectPath)),
      projectKey_(std::move(projectKey)),
      systemFolder_(std::move(systemFolder)),
      database_(std::move(database)),
      programFolder_(std::move(programFolder)) {}

NextSerialResult NextSerialWriter::Follow(const Supervisor& gang) {
  // Before any chip has started or ended there is nothing to follow, so neither the records nor
  // the project file is touched.
  if (gang.Good() + gang.Failed() + gang.InProgress() == 0) return {};
  return Save(gang.SiteCount());
}

NextSerialResult NextSerialWriter::Finish() { return Save(std::nullopt); }

NextSerialResult NextSerialWriter::Save(std::optional<size_t> sites) {
  NextSerialResult result;
  // On a line's server the server's counter holds the next serial number,
  // as for a single station of the line.
  if (records::ClassifyDatabase(ToUtf8(database_)) != records::DatabaseKind::File) return result;
  Text path;
  if (database_.empty()) {
    path = DefaultRecordsPath();
  } else if (!ResolveDatabasePath(database_, programFolder_, path)) {
    path.clear();
  }
  std::optional<uint64_t> next;
  const records::StoreStatus status = records::ReadNextClaimedSerial(
      ToUtf8(path), kBusyTimeoutMs, ParseFieldValue(values_.code, values_.codeFormat), next);
  if (!status.Ok()) {
    result.outcome = NextSerialOutcome::RecordsUnavailable;
    result.reason = FromUtf8(status.reason);
    return result;
  }
  if (!next) return result;
  // Finish passes no site count, so it skips this and writes the number exactly as the records
  // gave it.
  if (sites) {
    next = running_.ToWrite(next, *sites);
    if (!next) {
      result.outcome = NextSerialOutcome::Unchanged;
      return result;
    }
  }
  values_.serial = PrintFieldValue(*next, values_.snFormat);
  // Changes the caller's document in memory before the save, so it holds the new number even when
  // the save fails.
  core::WriteProjectValues(document_, values_);
  bool saved;
  {
    const ScopedDllDirectory system(systemFolder_);
    saved = SaveIniLinesReplacing(document_, projectPath_, projectKey_);
  }
  // Only a number that reached the file is reported to running_, so a failed save is not taken for
  // a written one.
  if (saved && sites) {
    running_.Written(*next);
    followed_ = true;
  }
  result.outcome = saved ? NextSerialOutcome::Saved : NextSerialOutcome::SaveFailed;
  return result;
}

}  // namespace tesvar::gang
