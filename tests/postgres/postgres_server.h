#pragma once
// The throw-away server of tests/linemode/pg-server.sh, reached natively
// through libpq as the database's owner.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace tesvar::records::pgtest {

struct ConnectionDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;

// A new, empty database of that name (an earlier one is dropped), with the
// station's tables as the administrator's script makes them.
Connection FreshDatabase(const std::string& name);

// Runs statements (several, separated by semicolons, when there are no
// values); a failure is a test failure naming the statement. The rows'
// first columns, one text per row, each column joined with '|'.
std::vector<std::string> Query(PGconn* db, const std::string& sql, const std::vector<std::string>& values = {});

}  // namespace tesvar::records::pgtest
