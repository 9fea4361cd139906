/*
 * Moves old records from the live SQLite file to an archive file and prints the counts. The
 * settings are checked first, then the live path and the cutoff are worked out, and only then does
 * ArchiveRecords touch the records. Refusals go to the error output with an exit code, results to
 * the standard output.
 */
#include "cmd/win/archive_command.h"

#include <windows.h>

#include <chrono>

#include "app/tesvar_app.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "common/utf8_text.h"
#include "common/win/local_day.h"
#include "common/win/win_text.h"
#include "core/record_config.h"
#include "core/win/record_setup.h"
#include "records/archive_cutoff.h"
#include "records/connection_string.h"
#include "records/sqlite_archive.h"

namespace tesvar::cmd {
namespace {

void Say(const char16_t* key, const Text& parameter) {
  WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(key), parameter));
}

void Tell(const char16_t* key, const Text& parameter) {
  WriteOutLine(FormatWithOneString(TheApp().GetLanguageText(key), parameter));
}

Text FullPath(const Text& path) {
  wchar_t full[MAX_PATH] = {};
  const DWORD n = GetFullPathNameW(wnd::W(path), MAX_PATH, full, nullptr);
  // On a buffer that is too small the call returns the size it needs, which is MAX_PATH or more,
  // and on failure 0; in both cases the path stays as it was given.
  return n > 0 && n < MAX_PATH ? wnd::FromW(full, n) : path;
}

Text Pair(uint64_t before, uint64_t after) { return DecimalText(before) + u" -> " + DecimalText(after); }

}  // namespace

int RunRecordsArchive(const CommandLine& line) {
  const CTesvarApp& app = TheApp();
  const core::ProductionConfig config = core::ReadProductionConfig(*app.SettingReader(), app.settingFile);
  if (!config.records.enabled) {
    WriteErrLine(app.GetLanguageText(u"IDS_RECORDS_OFF"));
    return kExitSetUp;
  }
  const records::DatabaseKind kind = records::ClassifyDatabase(ToUtf8(config.database));
  if (kind == records::DatabaseKind::Server) {
    WriteErrLine(app.GetLanguageText(u"IDS_ARCHIVE_LINE_MODE"));
    return kExitSetUp;
  }
  // The file the stations use, wherever the command was started.
  Text live = DefaultRecordsPath();
  // With no database configured `live` keeps the default path; otherwise ResolveDatabasePath has
  // to fill it in.
  if (kind == records::DatabaseKind::Unclear ||
      (!config.database.empty() && !ResolveDatabasePath(config.database, app.programFolder, live))) {
    // The configured text may be a connection string with a password, so it is redacted before it
    // is shown.
    Say(u"IDS_ARCHIVE_FAILED", FromUtf8(records::RedactConnectionString(ToUtf8(config.database))));
    return kExitSetUp;
  }
  const std::optional<std::string> cutoff =
      records::ArchiveCutoffUtc(ToUtf8(line.beforeDay), std::chrono::system_clock::now(), LocalDayStartUtc);
  // The day comes from the command line, so this is a usage error, unlike the set-up errors above.
  if (!cutoff) {
    Say(u"IDS_ARCHIVE_TOO_RECENT", line.beforeDay);
    return kExitUsage;
  }
  // Made absolute so that the closing message names the file in full, whatever folder the command
  // was started in.
  const Text archive = FullPath(line.exportFile);
  const auto started = std::chrono::steady_clock::now();
  records::ArchiveCounts counts;
  const records::StoreStatus status = records::ArchiveRecords(ToUtf8(live), ToUtf8(archive), *cutoff, {}, counts);
  // Tested ahead of the general failure below, which would otherwise take this status too and hide
  // that the file is in use.
  if (status.code == records::StoreCode::InUse) {
    Say(u"IDS_ARCHIVE_STATION_RUNNING", FromUtf8(status.reason));
    return kExitSetUp;
  }
  if (!status.Ok()) {
    Say(u"IDS_ARCHIVE_FAILED", FromUtf8(status.reason));
    return kExitSetUp;
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  Tell(u"IDS_ARCHIVE_MOVED", DecimalText(counts.moved) + u" (" + archive + u")");
  Tell(u"IDS_ARCHIVE_LIVE_COUNTS", Pair(counts.liveBefore, counts.liveAfter) + u" (" + live + u")");
  Tell(u"IDS_ARCHIVE_FILE_COUNTS", Pair(counts.archiveBefore, counts.archiveAfter));
  // Rounds to the nearest tenth of a second: 1250 ms gives 1300 / 100 = 13, printed as 1.3 s,
  // while 1249 ms gives 12, printed as 1.2 s.
  const uint64_t tenths = static_cast<uint64_t>(took.count() + 50) / 100;
  Tell(u"IDS_ARCHIVE_TIME", DecimalText(tenths / 10) + u"." + DecimalText(tenths % 10) + u" s");
  return kExitOk;
}

}  // namespace tesvar::cmd
