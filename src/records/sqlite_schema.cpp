#include "records/sqlite_schema.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "records/sqlite_connection.h"
#include "records/store_path.h"

namespace tesvar::records::sqlite {
namespace {

// Step i brings version i to version i + 1. Released steps never change.
constexpr const char* kSteps[] = {
    // 1: the runs, one row each, the outcome columns empty until it ends.
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " time_utc TEXT NOT NULL,"
    " computer TEXT NOT NULL,"
    " user_name TEXT NOT NULL,"
    " version TEXT NOT NULL,"
    " project TEXT NOT NULL,"
    " mcu TEXT NOT NULL,"
    " package TEXT NOT NULL,"
    " writer_name TEXT NOT NULL,"
    " writer_kind INTEGER NOT NULL,"
    " writer_port TEXT NOT NULL,"
    " writer_identity TEXT NOT NULL,"
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " serial_text TEXT NOT NULL,"
    " serial_format INTEGER NOT NULL,"
    " result TEXT CHECK (result IN ('ok', 'failed')),"
    " error INTEGER,"
    " message TEXT,"
    " downloaded INTEGER,"
    " duration_ms INTEGER);"
    "CREATE INDEX runs_by_time ON runs (time_utc);",
    // 2: the serial guard's index, and the database itself refuses to lose a
    // record or to change a finished one.
    "CREATE INDEX runs_by_chip ON runs (code, serial, result);"
    "CREATE TRIGGER runs_never_deleted BEFORE DELETE ON runs"
    " BEGIN SELECT RAISE(ABORT, 'production records are never deleted'); END;"
    "CREATE TRIGGER runs_finished_unchanged BEFORE UPDATE ON runs WHEN OLD.result IS NOT NULL"
    " BEGIN SELECT RAISE(ABORT, 'a finished production record never changes'); END;",
    // 3: the installation's station id of each run; older runs have none.
    "ALTER TABLE runs ADD COLUMN station_id TEXT NOT NULL DEFAULT '';",
    // 4: the product's fingerprint of each run, and the audit trail of every
    // change of what is programmed, kept as the runs are.
    "ALTER TABLE runs ADD COLUMN fingerprint TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE audit_events ("
    " id INTEGER PRIMARY KEY,"
    " time_utc TEXT NOT NULL,"
    " computer TEXT NOT NULL,"
    " user_name TEXT NOT NULL,"
    " folder TEXT NOT NULL,"
    " station_id TEXT NOT NULL,"
    " engineer INTEGER NOT NULL,"
    " event TEXT NOT NULL,"
    " old_value TEXT NOT NULL,"
    " new_value TEXT NOT NULL);"
    "CREATE INDEX audit_events_by_time ON audit_events (time_utc);"
    "CREATE TRIGGER audit_events_never_deleted BEFORE DELETE ON audit_events"
    " BEGIN SELECT RAISE(ABORT, 'audit events are never deleted'); END;"
    "CREATE TRIGGER audit_events_unchanged BEFORE UPDATE ON audit_events"
    " BEGIN SELECT RAISE(ABORT, 'audit events never change'); END;",
    // 5: what the line's dashboard asks, each from an index: the sites
    // (one writer of one station) and their latest record, a site's records
    // of one result within a span, counted by walking the index, which
    // SQLite does far faster than it groups rows; a station's folder; and
    // each code's serial numbers kept up to date by the database itself,
    // since counting a year of them at every look would read every record.
    // programmed counts the records that put the serial into a chip; a
    // serial with none was only attempted: a gap.
    "CREATE INDEX runs_by_site ON runs (computer, station_id, writer_identity, time_utc);"
    "CREATE INDEX runs_by_result_site ON runs (result, computer, station_id, writer_identity, time_utc);"
    "CREATE INDEX audit_events_by_station ON audit_events (computer, station_id, id, folder);"
    "CREATE TABLE serial_use ("
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " programmed INTEGER NOT NULL,"
    " PRIMARY KEY (code, serial)) WITHOUT ROWID;"
    "CREATE INDEX serial_use_gaps ON serial_use (code, serial) WHERE programmed = 0;"
    "CREATE INDEX serial_use_programmed ON serial_use (code, serial) WHERE programmed > 0;"
    "CREATE TABLE serial_totals ("
    " code TEXT PRIMARY KEY,"
    " used INTEGER NOT NULL,"
    " gaps INTEGER NOT NULL,"
    " decimal INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO serial_use (code, serial, programmed)"
    " SELECT code, serial, sum(result IS NOT 'failed') FROM runs GROUP BY code, serial;"
    "INSERT INTO serial_totals (code, used, gaps, decimal)"
    " SELECT code, sum(programmed > 0), sum(programmed = 0),"
    " (SELECT serial_format = 1 FROM runs r WHERE r.code = u.code ORDER BY r.id DESC LIMIT 1)"
    " FROM serial_use u GROUP BY code;"
    "CREATE TRIGGER runs_serial_added AFTER INSERT ON runs BEGIN"
    " INSERT INTO serial_totals (code, used, gaps, decimal) VALUES (NEW.code, 0, 0, 0)"
    "  ON CONFLICT (code) DO NOTHING;"
    " UPDATE serial_totals SET"
    "  used = used + (NEW.result IS NOT 'failed' AND coalesce((SELECT programmed FROM serial_use"
    "   WHERE code = NEW.code AND serial = NEW.serial), 0) = 0),"
    "  gaps = gaps + CASE WHEN NEW.result IS 'failed'"
    "   THEN NOT EXISTS (SELECT 1 FROM serial_use WHERE code = NEW.code AND serial = NEW.serial)"
    "   ELSE -((SELECT programmed FROM serial_use WHERE code = NEW.code AND serial = NEW.serial) IS 0) END,"
    "  decimal = (NEW.serial_format = 1)"
    "  WHERE code = NEW.code;"
    " INSERT INTO serial_use (code, serial, programmed) VALUES (NEW.code, NEW.serial, NEW.result IS NOT 'failed')"
    "  ON CONFLICT (code, serial) DO UPDATE SET programmed = programmed + excluded.programmed;"
    " END;"
    "CREATE TRIGGER runs_serial_failed AFTER UPDATE OF result ON runs"
    " WHEN OLD.result IS NULL AND NEW.result = 'failed' BEGIN"
    " UPDATE serial_totals SET"
    "  used = used - ((SELECT programmed FROM serial_use WHERE code = NEW.code AND serial = NEW.serial) = 1),"
    "  gaps = gaps + ((SELECT programmed FROM serial_use WHERE code = NEW.code AND serial = NEW.serial) = 1)"
    "  WHERE code = NEW.code;"
    " UPDATE serial_use SET programmed = programmed - 1 WHERE code = NEW.code AND serial = NEW.serial;"
    " END;",
    // 6: good and failed chips per project and quarter hour of UTC (see
    // records/chip_tallies.h), kept by the database in the outcome's own
    // transaction, for today's figure after every chip; filled once here.
    "CREATE TABLE chip_tallies ("
    " project TEXT NOT NULL,"
    " bucket TEXT NOT NULL,"
    " ok INTEGER NOT NULL,"
    " failed INTEGER NOT NULL,"
    " PRIMARY KEY (project, bucket)) WITHOUT ROWID;"
    "INSERT INTO chip_tallies (project, bucket, ok, failed)"
    " SELECT project, CASE WHEN length(time_utc) >= 16 AND substr(time_utc, 14, 1) = ':' AND substr(time_utc, 15, 2) GLOB '[0-5][0-9]'"
    " THEN substr(time_utc, 1, 14) || printf('%02d', CAST(substr(time_utc, 15, 2) AS INTEGER) / 15 * 15)"
    " ELSE substr(time_utc, 1, 13) END, sum(result = 'ok'), sum(result = 'failed')"
    " FROM runs WHERE result IS NOT NULL GROUP BY 1, 2;"
    "CREATE TRIGGER runs_tally_outcome AFTER UPDATE OF result ON runs"
    " WHEN OLD.result IS NULL AND NEW.result IS NOT NULL BEGIN"
    " INSERT INTO chip_tallies (project, bucket, ok, failed) VALUES (NEW.project,"
    " CASE WHEN length(NEW.time_utc) >= 16 AND substr(NEW.time_utc, 14, 1) = ':' AND substr(NEW.time_utc, 15, 2) GLOB '[0-5][0-9]'"
    " THEN substr(NEW.time_utc, 1, 14) || printf('%02d', CAST(substr(NEW.time_utc, 15, 2) AS INTEGER) / 15 * 15)"
    " ELSE substr(NEW.time_utc, 1, 13) END,"
    " NEW.result = 'ok', NEW.result = 'failed')"
    "  ON CONFLICT (project, bucket) DO UPDATE SET ok = ok + excluded.ok, failed = failed + excluded.failed;"
    " END;"
    // Records copied in with their outcome (another store's) count as well.
    "CREATE TRIGGER runs_tally_added AFTER INSERT ON runs WHEN NEW.result IS NOT NULL BEGIN"
    " INSERT INTO chip_tallies (project, bucket, ok, failed) VALUES (NEW.project,"
    " CASE WHEN length(NEW.time_utc) >= 16 AND substr(NEW.time_utc, 14, 1) = ':' AND substr(NEW.time_utc, 15, 2) GLOB '[0-5][0-9]'"
    " THEN substr(NEW.time_utc, 1, 14) || printf('%02d', CAST(substr(NEW.time_utc, 15, 2) AS INTEGER) / 15 * 15)"
    " ELSE substr(NEW.time_utc, 1, 13) END,"
    " NEW.result = 'ok', NEW.result = 'failed')"
    "  ON CONFLICT (project, bucket) DO UPDATE SET ok = ok + excluded.ok, failed = failed + excluded.failed;"
    " END;",
    // 7: records moved out to archive files. Each move is kept, and so is
    // every serial number a moved record put into a chip (its first such
    // record), so that the guard still refuses it. serial_use and
    // serial_totals keep counting the moved records: nothing deletes from them.
    "CREATE TABLE archives ("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL,"
    " before_utc TEXT NOT NULL,"
    " moved_utc TEXT NOT NULL,"
    " records INTEGER NOT NULL);"
    "CREATE TABLE archived_chips ("
    " code TEXT NOT NULL,"
    " serial INTEGER NOT NULL,"
    " record_id INTEGER NOT NULL,"
    " time_utc TEXT NOT NULL,"
    " computer TEXT NOT NULL,"
    " archive INTEGER NOT NULL,"
    " PRIMARY KEY (code, serial)) WITHOUT ROWID;",
    // 8: the automated handler's cycle of each chip and the site's number in
    // it, so that a start repeated after a lost answer is answered from the
    // records; the index holds only the chips of a cycle.
    "ALTER TABLE runs ADD COLUMN cycle_id TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE runs ADD COLUMN cycle_site INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX runs_by_cycle ON runs (cycle_id, cycle_site, id) WHERE cycle_id <> '';",
};
static_assert(std::size(kSteps) == kSchemaVersion);

constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
constexpr size_t kHeaderSize = 100;
constexpr size_t kUserVersionOffset = 60;
constexpr size_t kApplicationIdOffset = 68;

int32_t BigEndian32(const unsigned char* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

StoreStatus Refusal(StoreCode code, const std::string& path, const std::string& why) {
  return StoreStatus::Failure(code, path + ": " + why + "; the file was left unchanged");
}

StoreStatus CheckIds(const std::string& path, int32_t applicationId, int32_t version) {
  if (applicationId != kApplicationId) {
    return Refusal(StoreCode::ForeignDatabase, path, "a database of another program, not production records");
  }
  if (version > kSchemaVersion) {
    return Refusal(StoreCode::NewerSchema, path,
                   "production records of a newer station (format " + std::to_string(version) +
                       ", this station knows up to " + std::to_string(kSchemaVersion) + ")");
  }
  return StoreStatus::Success();
}

StoreStatus ReadNumber(sqlite3* db, const std::string& path, const char* sql, int32_t& value) {
  Statement s;
  int result = s.Prepare(db, sql);
  if (result == SQLITE_OK) result = s.Step();
  if (result != SQLITE_ROW) return Failure(db, result, path, "cannot read the format");
  value = static_cast<int32_t>(s.Int(0));
  return StoreStatus::Success();
}

// Copies the file as it is while the caller holds the write lock, so no
// other station changes it meanwhile; read through a connection of its own,
// since SQLite copies nothing from one that is writing, and through SQLite,
// so the copy has every committed record (those still in the WAL too).
// Written under a temporary name first: a copy cut short by a kill or a full
// disk never stands under the backup's name.
StoreStatus CopyBeforeMigrating(const std::string& path, int32_t version, std::string& backup) {
  const std::string target = BackupPath(path, version);
  const std::string partial = target + ".part";
  std::error_code ignored;
  std::filesystem::remove(PathFromUtf8(partial), ignored);
  Database source;
  Database copy;
  StoreStatus status = OpenDatabase(path, SQLITE_OPEN_READONLY, 5000, source);
  if (status.Ok()) status = OpenDatabase(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000, copy);
  if (status.Ok()) {
    sqlite3_backup* job = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    int result = job != nullptr ? sqlite3_backup_step(job, -1) : sqlite3_errcode(copy.get());
    const int finished = job != nullptr ? sqlite3_backup_finish(job) : result;
    if (result == SQLITE_DONE) result = finished;
    if (result != SQLITE_OK) {
      status = Failure(copy.get(), result, partial, "cannot copy");
    }
  }
  copy.reset();
  source.reset();
  std::error_code error;
  if (status.Ok()) std::filesystem::rename(PathFromUtf8(partial), PathFromUtf8(target), error);
  if (status.Ok() && error) {
    status = StoreStatus::Failure(StoreCode::Unavailable, target + ": " + error.message());
  }
  std::filesystem::remove(PathFromUtf8(partial), ignored);
  if (!status.Ok()) {
    return StoreStatus::Failure(status.code, path + ": cannot keep a copy before bringing the records up to date (" +
                                                 status.reason + "); the file was left unchanged");
  }
  backup = target;
  return status;
}

StoreStatus MigrateInTransaction(sqlite3* db, const std::string& path, bool keepBackup, Migration& done) {
  int32_t version = 0;
  int32_t applicationId = 0;
  if (StoreStatus s = ReadNumber(db, path, "PRAGMA user_version", version); !s.Ok()) return s;
  if (StoreStatus s = ReadNumber(db, path, "PRAGMA application_id", applicationId); !s.Ok()) return s;
  int32_t objects = 0;
  if (StoreStatus s = ReadNumber(db, path, "SELECT count(*) FROM sqlite_schema", objects); !s.Ok()) return s;
  // Nothing in it yet: a file we have just made, or an empty one.
  const bool fresh = applicationId == 0 && version == 0 && objects == 0;
  if (!fresh) {
    if (StoreStatus s = CheckIds(path, applicationId, version); !s.Ok()) return s;
    if (version == kSchemaVersion) return StoreStatus::Success();
    done.fromVersion = version;
    if (keepBackup) {
      if (StoreStatus s = CopyBeforeMigrating(path, version, done.backup); !s.Ok()) return s;
    }
  }
  for (int32_t step = fresh ? 0 : version; step < kSchemaVersion; ++step) {
    if (const int result = Execute(db, kSteps[step]); result != SQLITE_OK) {
      return Failure(db, result, path, "cannot bring the records to format " + std::to_string(step + 1));
    }
  }
  const std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (const int result = Execute(db, stamp.c_str()); result != SQLITE_OK) {
    return Failure(db, result, path, "cannot write the format");
  }
  return StoreStatus::Success();
}

}  // namespace

StoreStatus CheckFileHeader(const std::string& path) {
  std::ifstream file(PathFromUtf8(path), std::ios::binary);
  if (!file) return StoreStatus::Failure(StoreCode::Unavailable, path + ": cannot read the file");
  std::array<unsigned char, kHeaderSize> header{};
  file.read(reinterpret_cast<char*>(header.data()), header.size());
  const auto got = static_cast<size_t>(file.gcount());
  if (got == 0) return StoreStatus::Success();
  if (got < kHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
    return Refusal(StoreCode::Damaged, path, "not a database (damaged, or a file of another kind)");
  }
  return CheckIds(path, BigEndian32(&header[kApplicationIdOffset]), BigEndian32(&header[kUserVersionOffset]));
}

std::string BackupPath(const std::string& path, int32_t version) {
  return path + ".format" + std::to_string(version) + ".bak";
}

StoreStatus MigrateSchema(sqlite3* db, const std::string& path, bool keepBackup, Migration& done) {
  done = {};
  // IMMEDIATE: a second station opening the same file waits here instead of
  // migrating the same version twice.
  if (const int result = Execute(db, "BEGIN IMMEDIATE"); result != SQLITE_OK) {
    return Failure(db, result, path, "cannot start writing");
  }
  StoreStatus status = MigrateInTransaction(db, path, keepBackup, done);
  if (status.Ok()) {
    if (const int result = Execute(db, "COMMIT"); result != SQLITE_OK) {
      status = Failure(db, result, path, "cannot commit the format");
    }
  }
  if (!status.Ok()) {
    Execute(db, "ROLLBACK");
    // The file is as it was, so its copy says nothing new.
    if (!done.backup.empty()) {
      std::error_code ignored;
      std::filesystem::remove(PathFromUtf8(done.backup), ignored);
    }
    done = {};
  }
  return status;
}

}  // namespace tesvar::records::sqlite
