/*
 * Moves finished records from before a given moment out of the live SQLite file into an archive
 * file. One object holds the lock and a single connection with both files attached, and it must be
 * opened before it copies or deletes. Copying and deleting are two transactions: the copy is
 * committed first, and the deletion then checks every record against the archive again before it
 * removes anything. A run stopped in between leaves the records in both files, and the next run
 * carries on from there.
 */
#include "records/sqlite_archive.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "records/sqlite_connection.h"
#include "records/sqlite_presence.h"
#include "records/sqlite_schema.h"
#include "records/store_path.h"

namespace tesvar::records {
namespace {

using sqlite::Database;
using sqlite::Statement;

// The same list names the target and the source of the copy, so the two orders cannot drift apart,
// and `id` is in it so that a record keeps its id in the archive. A column added here belongs in
// kSameRecord on both sides as well; otherwise it would be copied without being compared before
// the deletion.
constexpr const char* kColumns =
    "id, time_utc, computer, user_name, version, project, mcu, package, writer_name, writer_kind, writer_port,"
    " writer_identity, code, serial, serial_text, serial_format, result, error, message, downloaded, duration_ms,"
    " station_id, fingerprint, cycle_id, cycle_site";
// What moves: finished records (an attempt without outcome guards a serial
// number whose chip may carry it) from before the moment.
constexpr const char* kToMove = "time_utc < ?1 AND result IS NOT NULL";
// The archive's copy of a record, column by column.
constexpr const char* kSameRecord =
    "(a.time_utc, a.computer, a.user_name, a.version, a.project, a.mcu, a.package, a.writer_name, a.writer_kind,"
    " a.writer_port, a.writer_identity, a.code, a.serial, a.serial_text, a.serial_format, a.result, a.error,"
    " a.message, a.downloaded, a.duration_ms, a.station_id, a.fingerprint, a.cycle_id,"
    " a.cycle_site) IS"
    " (l.time_utc, l.computer, l.user_name, l.version, l.project, l.mcu, l.package, l.writer_name, l.writer_kind,"
    " l.writer_port, l.writer_identity, l.code, l.serial, l.serial_text, l.serial_format, l.result, l.error,"
    " l.message, l.downloaded, l.duration_ms, l.station_id, l.fingerprint, l.cycle_id,"
    " l.cycle_site)";

// The live file with the archive attached as "archive", and the lock that
// keeps stations away while both are open.
class ArchiveMove {
 public:
  ArchiveMove(std::string livePath, std::string archivePath, std::string beforeUtc, const ArchiveOptions& options)
      : live_(std::move(livePath)), archive_(std::move(archivePath)), before_(std::move(beforeUtc)), options_(options) {}

  // The order matters: the files are checked before anything is created, the lock is held before
  // either database is opened, and the archive has its format before it is attached. The lock and
  // the connection then stay with the object until it is destroyed.
  StoreStatus Open() {
    if (StoreStatus s = CheckFiles(); !s.Ok()) return s;
    if (StoreStatus s = HoldArchiveLock(live_, lock_); !s.Ok()) return s;
    if (StoreStatus s = PrepareArchiveFile(); !s.Ok()) return s;
    if (StoreStatus s = sqlite::OpenDatabase(live_, SQLITE_OPEN_READWRITE, options_.busyTimeoutMs, db_); !s.Ok()) {
      return s;
    }
    // SQLite may open a write-protected file for reading only and still report success, so this is
    // asked before the migration tries to write.
    if (sqlite3_db_readonly(db_.get(), "main") == 1) {
      return StoreStatus::Failure(StoreCode::Unavailable, live_ + ": the file cannot be written (read-only)");
    }
    // An older live file is kept as it was before the move brings it forward,
    // as a station's open keeps it.
    sqlite::Migration migrated;
    if (StoreStatus s = sqlite::MigrateSchema(db_.get(), live_, true, migrated); !s.Ok()) return s;
    Statement attach;
    int result = attach.Prepare(db_.get(), "ATTACH DATABASE ?1 AS archive");
    if (result == SQLITE_OK) {
      // The path is bound as a parameter, so a quote in it needs no escaping.
      attach.Bind(1, archive_);
      result = attach.Step();
    }
    if (result != SQLITE_DONE) return Failure(result, archive_, "cannot open the archive file");
    // A limit of 0 sets none. FULL makes SQLite sync the archive to disk at its commits, which the
    // copy needs before the live records are deleted.
    const std::string limit = options_.archivePageLimit > 0
                                  ? "PRAGMA archive.max_page_count = " + std::to_string(options_.archivePageLimit) + ";"
                                  : std::string();
    if (result = sqlite::Execute(db_.get(), (limit + "PRAGMA archive.synchronous = FULL").c_str());
        result != SQLITE_OK) {
      return Failure(result, archive_, "cannot set up the archive file");
    }
    return StoreStatus::Success();
  }

  // Fills in the counts from before and after inside the same transaction as the insert, so they
  // describe exactly this copy.
  StoreStatus Copy(ArchiveCounts& counts) {
    return InTransaction("cannot copy the records into the archive file", [&]() -> StoreStatus {
      if (StoreStatus s = Count("SELECT count(*) FROM main.runs", false, counts.liveBefore); !s.Ok()) return s;
      if (StoreStatus s = Count("SELECT count(*) FROM archive.runs", false, counts.archiveBefore); !s.Ok()) return s;
      uint64_t foreign = 0;
      // Looks for ids that both files use for different contents. The comparison uses IS, under
      // which two NULLs are equal; with "=" a NULL column would make the whole test NULL, and a
      // clashing record could slip through.
      const std::string clash = std::string("SELECT count(*) FROM main.runs l JOIN archive.runs a ON a.id = l.id WHERE l.") +
                                "time_utc < ?1 AND l.result IS NOT NULL AND NOT " + kSameRecord;
      if (StoreStatus s = Count(clash.c_str(), true, foreign); !s.Ok()) return s;
      if (foreign > 0) {
        return StoreStatus::Failure(StoreCode::Unavailable,
                                    archive_ + ": the archive file holds " + std::to_string(foreign) +
                                        " other records under the ids of records to move (an archive of another"
                                        " records file?); nothing was moved");
      }
      // Records the archive already has are skipped, so a copy can be repeated: with 100 records
      // to move and 40 of them there, 60 are inserted. The clash count above has shown that the
      // skipped ones are identical.
      const std::string copy = std::string("INSERT INTO archive.runs (") + kColumns + ") SELECT " + kColumns +
                               " FROM main.runs l WHERE " + kToMove +
                               " AND NOT EXISTS (SELECT 1 FROM archive.runs a WHERE a.id = l.id)";
      if (StoreStatus s = Run(copy.c_str(), archive_); !s.Ok()) return s;
      counts.copied = static_cast<uint64_t>(sqlite3_changes64(db_.get()));
      return Count("SELECT count(*) FROM archive.runs", false, counts.archiveAfter);
    });
  }

  // Counts afresh instead of relying on what Copy found, since this is a transaction of its own.
  // Any failure on the way rolls back the kept serial numbers, the deletion and the lifted trigger
  // together.
  StoreStatus DeleteMoved(ArchiveCounts& counts) {
    return InTransaction("cannot delete the archived records", [&]() -> StoreStatus {
      uint64_t liveBefore = 0, toMove = 0, inArchive = 0;
      if (StoreStatus s = Count("SELECT count(*) FROM main.runs", false, liveBefore); !s.Ok()) return s;
      if (StoreStatus s = Count((std::string("SELECT count(*) FROM main.runs WHERE ") + kToMove).c_str(), true, toMove);
          !s.Ok()) {
        return s;
      }
      const std::string checked = std::string("SELECT count(*) FROM main.runs l WHERE l.time_utc < ?1 AND") +
                                  " l.result IS NOT NULL AND EXISTS (SELECT 1 FROM archive.runs a WHERE a.id = l.id" +
                                  " AND " + kSameRecord + ")";
      if (StoreStatus s = Count(checked.c_str(), true, inArchive); !s.Ok()) return s;
      // `inArchive` counts a subset of the records in `toMove`, so the subtraction in the message
      // cannot wrap around.
      if (inArchive != toMove) {
        return StoreStatus::Failure(StoreCode::Unavailable,
                                    archive_ + ": the archive file lacks " + std::to_string(toMove - inArchive) +
                                        " of the " + std::to_string(toMove) + " records to move; nothing was deleted");
      }
      // With nothing to move, no row is added to `archives` and the trigger is left alone.
      if (toMove == 0) {
        counts.liveAfter = liveBefore;
        return StoreStatus::Success();
      }
      // Must come before the deletion, because it reads the serial numbers from the rows about to
      // go.
      if (StoreStatus s = KeepArchivedSerials(toMove); !s.Ok()) return s;
      if (StoreStatus s = DeleteWithTriggerLifted(counts.moved); !s.Ok()) return s;
      if (StoreStatus s = Count("SELECT count(*) FROM main.runs", false, counts.liveAfter); !s.Ok()) return s;
      // For example, 1000 before with 300 moved must leave 700. Returning a failure here makes
      // InTransaction undo the deletion.
      if (counts.moved != toMove || counts.liveAfter + counts.moved != liveBefore) {
        return StoreStatus::Failure(StoreCode::Unavailable,
                                    live_ + ": the counts do not add up (" + std::to_string(liveBefore) +
                                        " before, " + std::to_string(counts.liveAfter) + " after, " +
                                        std::to_string(counts.moved) + " moved); nothing was deleted");
      }
      return StoreStatus::Success();
    });
  }

 private:
  StoreStatus CheckFiles() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathFromUtf8(live_), error)) {
      return StoreStatus::Failure(StoreCode::Unavailable, live_ + ": there is no records file");
    }
    if (StoreStatus s = sqlite::CheckFileHeader(live_); !s.Ok()) return s;
    // An archive that does not exist yet is fine: PrepareArchiveFile creates it.
    if (!std::filesystem::exists(PathFromUtf8(archive_), error)) return StoreStatus::Success();
    // Asks the file system rather than comparing the texts, since one file can be reached by two
    // different paths.
    if (std::filesystem::equivalent(PathFromUtf8(live_), PathFromUtf8(archive_), error)) {
      return StoreStatus::Failure(StoreCode::Unavailable, archive_ + ": the archive file is the records file itself");
    }
    if (!std::filesystem::is_regular_file(PathFromUtf8(archive_), error)) {
      return StoreStatus::Failure(StoreCode::Unavailable, archive_ + ": is not a plain file");
    }
    return sqlite::CheckFileHeader(archive_);
  }

  // A new archive gets the records' format; an older one is brought to it.
  StoreStatus PrepareArchiveFile() {
    // A connection of its own, local to this method, so that it is gone before Open attaches the
    // same file to the live one.
    Database archive;
    if (StoreStatus s = sqlite::OpenDatabase(archive_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                             options_.busyTimeoutMs, archive);
        !s.Ok()) {
      return s;
    }
    sqlite::Migration migrated;
    return sqlite::MigrateSchema(archive.get(), archive_, true, migrated);
  }

  // Each moved good serial number, with its first record, stays in the live
  // file, and the move itself is kept.
  StoreStatus KeepArchivedSerials(uint64_t toMove) {
    // The move's row goes in first because its rowid is what each kept chip stores as its
    // `archive`.
    Statement move;
    int result = move.Prepare(db_.get(),
                              "INSERT INTO main.archives (path, before_utc, moved_utc, records)"
                              " VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?3)");
    if (result == SQLITE_OK) {
      move.Bind(1, archive_);
      move.Bind(2, before_);
      move.Bind(3, static_cast<int64_t>(toMove));
      result = move.Step();
    }
    if (result != SQLITE_DONE) return Failure(result, live_, "cannot keep the archive's serial numbers");
    // The rowid is written into the text, as Run binds only the moment. Rows go in by ascending
    // id, so when a serial number was programmed twice the earlier record is inserted first and
    // the later one is ignored.
    const std::string keep =
        "INSERT OR IGNORE INTO main.archived_chips (code, serial, record_id, time_utc, computer, archive)"
        " SELECT code, serial, id, time_utc, computer, " + std::to_string(sqlite3_last_insert_rowid(db_.get())) +
        " FROM main.runs WHERE time_utc < ?1 AND result = 'ok' ORDER BY id";
    return Run(keep.c_str(), live_);
  }

  // The trigger that refuses every deletion is lifted for this one and put
  // back, word for word, in the same transaction: no other connection ever
  // sees the file without it, and a move stopped before its commit leaves
  // it as it was.
  StoreStatus DeleteWithTriggerLifted(uint64_t& deleted) {
    Statement trigger;
    int result = trigger.Prepare(db_.get(),
                                 "SELECT sql FROM main.sqlite_schema WHERE type = 'trigger' AND name = 'runs_never_deleted'");
    if (result == SQLITE_OK) result = trigger.Step();
    // Without the trigger's text there would be nothing to put back, so a file that lacks the
    // trigger is reported as corrupt and nothing is deleted.
    if (result != SQLITE_ROW) {
      return Failure(result == SQLITE_DONE ? SQLITE_CORRUPT : result, live_, "cannot read the format");
    }
    // The text is copied out and the statement let go before the schema it was reading is changed.
    const std::string again = trigger.Text(0);
    trigger = Statement();
    if (result = sqlite::Execute(db_.get(), "DROP TRIGGER main.runs_never_deleted"); result != SQLITE_OK) {
      return Failure(result, live_, "cannot delete the archived records");
    }
    if (StoreStatus s = Run((std::string("DELETE FROM main.runs WHERE ") + kToMove).c_str(), live_); !s.Ok()) return s;
    // Taken right after the deletion, since SQLite reports the rows of the latest change only.
    deleted = static_cast<uint64_t>(sqlite3_changes64(db_.get()));
    if (result = sqlite::Execute(db_.get(), again.c_str()); result != SQLITE_OK) {
      return Failure(result, live_, "cannot delete the archived records");
    }
    return StoreStatus::Success();
  }

  // Runs `work` between BEGIN and COMMIT, and rolls back when either the work or the commit fails.
  // IMMEDIATE takes the write lock at the start, so no other connection can write between the
  // counting and the changes that rest on it.
  template <class Work>
  StoreStatus InTransaction(std::string_view what, Work work) {
    if (const int result = sqlite::Execute(db_.get(), "BEGIN IMMEDIATE"); result != SQLITE_OK) {
      return Failure(result, live_, what);
    }
    StoreStatus status = work();
    if (status.Ok()) {
      // A failed commit can leave the transaction open, so it changes the status and takes the
      // same way to the rollback as failed work.
      if (const int result = sqlite::Execute(db_.get(), "COMMIT"); result != SQLITE_OK) {
        status = Failure(result, archive_, what);
      }
    }
    // The status is complete by now, so the rollback, whose own result is ignored, cannot replace
    // the reason that is reported.
    if (!status.Ok()) sqlite::Execute(db_.get(), "ROLLBACK");
    return status;
  }

  // A statement with the moment as its parameter, run to its end; `file` is
  // the one it writes, for the message.
  StoreStatus Run(const char* sql, const std::string& file) {
    Statement s;
    int result = s.Prepare(db_.get(), sql);
    if (result == SQLITE_OK) {
      s.Bind(1, before_);
      result = s.Step();
    }
    return result == SQLITE_DONE ? StoreStatus::Success() : Failure(result, file, "cannot move the records");
  }

  // `withMoment` says whether the SQL contains ?1, as SQLite refuses to bind a parameter that a
  // statement does not have. A count(*) gives one row even for an empty table, so any other result
  // is a failure.
  StoreStatus Count(const char* sql, bool withMoment, uint64_t& count) {
    Statement s;
    int result = s.Prepare(db_.get(), sql);
    if (result == SQLITE_OK) {
      if (withMoment) s.Bind(1, before_);
      result = s.Step();
    }
    if (result != SQLITE_ROW) return Failure(result, live_, "cannot count the records");
    count = static_cast<uint64_t>(s.Int(0));
    return StoreStatus::Success();
  }

  // A full disk is named as such: the operator frees space where it is.
  StoreStatus Failure(int result, const std::string& file, std::string_view what) const {
    // The low byte is the primary result code; extended codes add their detail above it. Reaching
    // max_page_count gives SQLITE_FULL too, which is why the message names both causes.
    if ((result & 0xFF) == SQLITE_FULL) {
      return StoreStatus::Failure(StoreCode::Unavailable,
                                  file + ": " + std::string(what) +
                                      ": the disk is full (or the archive file reached its size limit); the records"
                                      " file was left unchanged");
    }
    return sqlite::Failure(db_.get(), result, file, what);
  }

  std::string live_, archive_, before_;
  ArchiveOptions options_;
  // Declared before the connection and therefore destroyed after it: the database is closed before
  // stations may come back.
  std::unique_ptr<RecordsPresence> lock_;
  Database db_;
};

}  // namespace

// Leaves the live records in place; a later ArchiveRecords finds these copies and does not insert
// them again. The moment is compared as text, so a bare day keeps that day's own records in the
// live file, because a longer text sorts after its own prefix.
StoreStatus CopyToArchive(const std::string& livePath, const std::string& archivePath, const std::string& beforeUtc,
                          const ArchiveOptions& options, ArchiveCounts& counts) {
  counts = {};
  ArchiveMove move(livePath, archivePath, beforeUtc, options);
  if (StoreStatus s = move.Open(); !s.Ok()) return s;
  return move.Copy(counts);
}

// The deletion is reached only once the copy is committed. When it fails, `counts` still holds
// what the copy did.
StoreStatus ArchiveRecords(const std::string& livePath, const std::string& archivePath, const std::string& beforeUtc,
                           const ArchiveOptions& options, ArchiveCounts& counts) {
  counts = {};
  ArchiveMove move(livePath, archivePath, beforeUtc, options);
  if (StoreStatus s = move.Open(); !s.Ok()) return s;
  if (StoreStatus s = move.Copy(counts); !s.Ok()) return s;
  return move.DeleteMoved(counts);
}

}  // namespace tesvar::records
