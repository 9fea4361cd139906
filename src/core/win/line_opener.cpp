/*
 * Builds a callable that opens a server store on each call, or empties `store` and returns the
 * station id's failure.
 */
#include "core/win/line_opener.h"

namespace tesvar {

core::StoreOpener LineServerOpener(records::SharedSecret connection, const records::StoreStatus& stationId,
                                   records::OdbcStoreOptions options) {
  // Made before the capture, so repeated calls pass on the same object instead of one each.
  if (!options.givenUp) options.givenUp = std::make_shared<records::GivenUpSessions>();
  return [connection, stationId, options](std::unique_ptr<records::RecordStore>& store) {
    if (!stationId.Ok()) {
      store.reset();
      return stationId;
    }
    std::unique_ptr<records::OdbcRecordStore> server;
    records::StoreStatus status = records::OdbcRecordStore::Open(connection, options, server);
    store = std::move(server);
    return status;
  };
}

}  // namespace tesvar
