#pragma once
// Serial numbers claimed from the station's own SQLite records, for several
// processes that program from one file (the sites of a gang): the contract of
// the line's server, in the file every site already writes.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "records/serial_authority.h"
#include "records/store_status.h"

namespace tesvar::records {

// Creates the claims' tables when the file has none yet and prepares the
// claims on an open records database, which must outlive them. Each call is
// one immediate transaction, so claims of other processes wait for it.
StoreStatus MakeSqliteSerialClaims(sqlite3* db, const std::string& path, std::unique_ptr<SerialAuthority>& claims);

// The serial number the next new claim of the code gets, read from the file
// at `path`; nothing when no claim of the code was ever made.
StoreStatus ReadNextClaimedSerial(const std::string& path, int busyTimeoutMs, uint64_t code,
                                  std::optional<uint64_t>& next);

}  // namespace tesvar::records
