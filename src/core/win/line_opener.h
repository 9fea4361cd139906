#pragma once
// Line mode's store opener: the server the connection string names, which
// also hands out the serial numbers.
#include <memory>

#include "core/run_records.h"
#include "records/win/odbc_record_store.h"

namespace tesvar {

// Without its station id a station could share claims with a clone of it:
// it is refused, with the reason, as a store that cannot be opened.
// The connection string, with its password, is held once: this opener and
// the stores it opens share it. So do the sessions of calls given up: the
// core drops a store after a failure, and the next store ends them.
core::StoreOpener LineServerOpener(records::SharedSecret connection, const records::StoreStatus& stationId,
                                   records::OdbcStoreOptions options);

}  // namespace tesvar
