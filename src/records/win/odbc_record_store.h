#pragma once
// Line mode's store: the production records and the line's serial numbers
// on a PostgreSQL server, reached through the platform's ODBC driver
// manager. One object holds one connection and serves one thread at a time;
// stations (or threads) that work at once each open their own.
//
// A connection that dropped between calls is made again once within the
// next call, and the call repeated; every call is written so that a repeat
// after a commit whose answer was lost writes nothing twice.
//
// Every call runs on the store's call thread and is given up after
// callLimitSeconds, whatever the server does; the connection and the
// thread of a call given up are left to that call, and the next call
// connects anew on a new thread.
#include <memory>
#include <string>

#include "records/bounded_call.h"
#include "records/given_up_sessions.h"
#include "records/record_store.h"
#include "records/secret_text.h"
#include "records/serial_authority.h"
#include "records/server_keepalive.h"

namespace tesvar::records {

struct OdbcStoreOptions {
  int loginTimeoutSeconds = 5;  // connecting and logging in
  int queryTimeoutSeconds = 10;  // one statement, waiting for other stations' locks included
  int callLimitSeconds = 10;  // one call, whatever the server does: then the connection is given up
  // Called back while a call waits for the server (a window keeps painting).
  std::shared_ptr<WaitingCaller> caller;
  // Asked of the server for every session.
  ServerKeepalive keepalive;
  // The installation's station id: every session is marked as this
  // process's, so that a later process of the station can end the session
  // it left holding the station's identity. Empty: sessions are not marked.
  std::string stationId;
  // Off: an identity held by this computer's own earlier session is
  // refused like any other until the server ends that session.
  bool endOwnEarlierSession = true;
  // Sessions of calls given up, ended by the next connection of any store
  // that shares them: the store that gave them up may be gone by then.
  // None: the store keeps its own.
  std::shared_ptr<GivenUpSessions> givenUp;
};

class OdbcRecordStore : public RecordStore, public SerialAuthority {
 public:
  // Connects with an ODBC connection string (see ClassifyDatabase),
  // creates the tables on first use or brings an older format forward in one
  // transaction; a newer format, or a database that cannot be reached, is
  // refused with the reason, naming the server by its redacted connection
  // string, and left as it was.
  // The store shares the connection string with the caller, who may open
  // it again after a failure: the password stays in one copy.
  static StoreStatus Open(SharedSecret connectionString, const OdbcStoreOptions& options,
                          std::unique_ptr<OdbcRecordStore>& store);
  // For a one-off use: the text is taken over and wiped with the store.
  static StoreStatus Open(std::string connectionString, const OdbcStoreOptions& options,
                          std::unique_ptr<OdbcRecordStore>& store);

  // The station's role owns the tables (or is a member of their owner): it
  // could delete records past the triggers. A small line may run so; the
  // station says so in the debugger output.
  virtual bool OwnsItsTables() const = 0;

  // A claim made and undone, as the installation check times it: nothing is
  // claimed or changed.
  virtual StoreStatus TryClaim(const StationIdentity& station) = 0;

  // The line's server hands out the serial numbers.
  SerialAuthority* Serials() override { return this; }
};

}  // namespace tesvar::records
