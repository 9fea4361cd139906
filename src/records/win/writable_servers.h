#pragma once
// The servers of a line's list that accept writes, each asked alone. A
// promoted standby beside an old primary that was started again would both
// take writes, and stations connecting to either would hand out the same
// serial numbers: the station refuses such a line, naming both.
#include <string>
#include <vector>

#include "records/connection_string.h"
#include "records/secret_text.h"
#include "records/win/odbc_connection.h"

namespace tesvar::records {

// The names (host:port) of the listed servers that answered and are not in
// recovery; a server that cannot be reached takes no writes.
std::vector<std::string> WritableServers(const SecretText& connectionString, const std::vector<ListedServer>& servers,
                                         odbc::Timeouts timeouts);

// "h1:5441, h2:5442".
std::string JoinedNames(const std::vector<std::string>& names);

}  // namespace tesvar::records
