#pragma once
// The throw-away PostgreSQL server that pg-server.sh started for these
// tests: its connection strings, fresh databases, and plain SQL as the
// database's owner to look at or change what a store left.
#include <string>
#include <vector>

#include "records/win/odbc_connection.h"

namespace tesvar::records::linemode {

// The owner of the test databases (may create databases) and a user with no
// right beyond connecting, both on the database tesvar_line.
std::string OwnerConnection();
std::string StationConnection();

// The connection string with one attribute's value replaced ("Database",
// "PWD", "Port").
std::string WithAttribute(const std::string& connection, const std::string& key, const std::string& value);

// The value of one attribute ("PWD"), or "" when it has none.
std::string AttributeOf(const std::string& connection, const std::string& key);

// A new empty database of the owner (dropped first if a run before left it);
// the owner's connection string to it.
std::string FreshDatabase(const std::string& name);

// The first column of every row of a query run as the owner, each statement
// committed at once.
std::vector<std::string> OwnerQuery(const std::string& connection, const char* sql,
                                    const std::vector<odbc::Param>& params = {});

// What every other session on the connection's database is doing, a line
// each: what a failed check shows of a call that waited.
std::string ServerSessions(const std::string& connection);

// One statement, committed at once, as whoever the connection logs in as;
// its status, and the first column of its first row in `first`.
StoreStatus TryQuery(const std::string& connection, const char* sql, std::string& first);

}  // namespace tesvar::records::linemode
