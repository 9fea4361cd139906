#pragma once
// The answer of every call to a record store: a code the core decides on and
// a reason the operator reads (the path and the system's words).
#include <string>

namespace tesvar::records {

enum class StoreCode {
  Ok,
  Unavailable,      // cannot open, read or write: no folder, a folder, read-only, locked, disk full
  Damaged,          // not a database, or a damaged one
  ForeignDatabase,  // a database of another program
  NewerSchema,      // written by a newer station
  UnknownRecord,    // no record has that id
  AlreadyFinished,  // the record has its outcome; finished records never change
  NoFreeSerial,     // every serial number of the code is programmed
  InUse,            // a station runs on the records, or an archive moves them: one waits for the other
};

struct [[nodiscard]] StoreStatus {
  StoreCode code = StoreCode::Ok;
  std::string reason;  // UTF-8; empty when ok

  bool Ok() const { return code == StoreCode::Ok; }
  static StoreStatus Success() { return {}; }
  static StoreStatus Failure(StoreCode code, std::string reason) { return {code, std::move(reason)}; }
};

}  // namespace tesvar::records
