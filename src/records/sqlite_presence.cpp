/*
 * Keeps stations and archive runs apart through a SQLite transaction left open on a side file. The
 * lock lasts as long as the RecordsPresence handed out, so the caller must keep that object for
 * the whole of its work.
 */
#include "records/sqlite_presence.h"

namespace tesvar::records {
namespace {

// A station waits this long for an archive that is only trying its lock.
constexpr int kStationWaitMs = 1000;

StoreStatus OpenPresenceFile(const std::string& recordsPath, int busyTimeoutMs, sqlite::Database& db) {
  return sqlite::OpenDatabase(PresenceFilePath(recordsPath), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              busyTimeoutMs, db);
}

}  // namespace

RecordsPresence::~RecordsPresence() {
  // Ends the transaction and with it the lock; the connection closes afterwards, when db_ is
  // destroyed.
  if (db_) sqlite::Execute(db_.get(), "COMMIT");
}

std::string PresenceFilePath(const std::string& recordsPath) { return recordsPath + "-stations"; }

StoreStatus HoldStationPresence(const std::string& recordsPath, std::unique_ptr<RecordsPresence>& held) {
  held.reset();
  sqlite::Database db;
  if (StoreStatus s = OpenPresenceFile(recordsPath, kStationWaitMs, db); !s.Ok()) return s;
  // A read transaction holds the shared lock until it ends.
  int result = sqlite::Execute(db.get(), "BEGIN");
  // BEGIN alone takes no lock in SQLite; this first read takes it.
  if (result == SQLITE_OK) result = sqlite::Execute(db.get(), "SELECT count(*) FROM sqlite_schema");
  // The low byte is the primary code, so extended forms count as busy too: 261 & 0xFF is 5,
  // SQLITE_BUSY.
  if ((result & 0xFF) == SQLITE_BUSY) {
    return StoreStatus::Failure(StoreCode::InUse, recordsPath +
                                                      ": records are being moved to an archive file (TesvarCmd records"
                                                      " archive); press again when it has finished");
  }
  if (result != SQLITE_OK) return sqlite::Failure(db.get(), result, PresenceFilePath(recordsPath), "cannot open");
  held = std::make_unique<RecordsPresence>(std::move(db));
  return StoreStatus::Success();
}

StoreStatus HoldArchiveLock(const std::string& recordsPath, std::unique_ptr<RecordsPresence>& held) {
  // Lets go of a hold the caller passed in, which would otherwise block the new lock.
  held.reset();
  sqlite::Database db;
  // Does not wait: a station keeps its share for as long as it holds its presence.
  if (StoreStatus s = OpenPresenceFile(recordsPath, 0, db); !s.Ok()) return s;
  // Takes the lock at once, without a read, and fails while another connection holds a share.
  const int result = sqlite::Execute(db.get(), "BEGIN EXCLUSIVE");
  if ((result & 0xFF) == SQLITE_BUSY) {
    return StoreStatus::Failure(StoreCode::InUse, recordsPath + ": a station has the records open");
  }
  if (result != SQLITE_OK) return sqlite::Failure(db.get(), result, PresenceFilePath(recordsPath), "cannot open");
  held = std::make_unique<RecordsPresence>(std::move(db));
  return StoreStatus::Success();
}

}  // namespace tesvar::records
