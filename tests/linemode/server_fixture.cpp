/*
 * Connects the server tests to PostgreSQL by reading connection strings from files, rewriting
 * single attributes and running SQL over ODBC. FreshDatabase recreates a database through
 * OwnerQuery, then returns a string that stores and later owner queries use to reach it.
 * OwnerQuery reports a failure to the running test, while TryQuery hands the status back for tests
 * that expect a refusal. Both open a new connection per call, so no session state carries over
 * between calls.
 */
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tesvar::records::linemode {
namespace {

// Takes only the first line of the file. A failure is recorded but does not stop the test, so
// callers then go on with an empty string.
std::string ReadLine(const char* file) {
  const char* dir = std::getenv("TESVAR_PG_DIR");
  if (!dir) {
    ADD_FAILURE() << "TESVAR_PG_DIR is not set: run these tests through ctest";
    return {};
  }
  std::ifstream in(std::string(dir) + "\\" + file);
  std::string line;
  std::getline(in, line);
  if (line.empty()) ADD_FAILURE() << "no connection string in " << dir << "\\" << file;
  return line;
}

}  // namespace

std::string OwnerConnection() { return ReadLine("owner.txt"); }
std::string StationConnection() { return ReadLine("station.txt"); }

// The marker's leading ';' stops a key from matching the tail of a longer one, but also means an
// attribute at the very start is not found. The string must end in ';': "A=1;Port=5;" with Port
// and 6 gives "A=1;Port=6;", and an absent key is simply appended.
std::string WithAttribute(const std::string& connection, const std::string& key, const std::string& value) {
  const std::string marker = ";" + key + "=";
  const size_t at = connection.find(marker);
  if (at == std::string::npos) return connection + key + "=" + value + ";";
  const size_t begin = at + marker.size();
  return connection.substr(0, begin) + value + connection.substr(connection.find(';', begin));
}

std::string AttributeOf(const std::string& connection, const std::string& key) {
  const std::string marker = ";" + key + "=";
  const size_t at = connection.find(marker);
  if (at == std::string::npos) return {};
  const size_t begin = at + marker.size();
  // Without a closing ';' the count becomes huge and substr returns the rest of the string.
  return connection.substr(begin, connection.find(';', begin) - begin);
}

std::string FreshDatabase(const std::string& name) {
  // Test-chosen names only: identifiers cannot be bound.
  const std::string drop = "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)";
  const std::string create = "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'";
  // Drop and create go out as separate statements on the owner's default database, because a
  // session cannot drop the database it is connected to. FORCE ends sessions that an earlier run
  // left there.
  OwnerQuery(OwnerConnection(), drop.c_str());
  OwnerQuery(OwnerConnection(), create.c_str());
  return WithAttribute(OwnerConnection(), "Database", name);
}

std::vector<std::string> OwnerQuery(const std::string& connection, const char* sql,
                                    const std::vector<odbc::Param>& params) {
  odbc::Connection owner(std::make_shared<const SecretText>(std::string(connection)), odbc::Timeouts{});
  std::vector<std::string> rows;
  StoreStatus status = owner.Connect();
  if (!status.Ok()) {
    ADD_FAILURE() << status.reason;
    return rows;
  }
  // CREATE DATABASE runs outside a transaction only.
  SQLSetConnectAttrW(owner.Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  // Declared after the connection, so it is destroyed before it.
  odbc::Statement statement(owner);
  status = statement.Execute(sql, params, "test query");
  if (!status.Ok()) {
    ADD_FAILURE() << sql << ": " << status.reason;
    return rows;
  }
  if (statement.Columns() == 0) return rows;
  while (statement.Fetch(status)) rows.push_back(statement.Text(0));
  // A fetch error ends the loop just as the last row does; only the status tells them apart. Rows
  // read before the error are still returned.
  if (!status.Ok()) ADD_FAILURE() << sql << ": " << status.reason;
  return rows;
}

std::string ServerSessions(const std::string& connection) {
  std::string lines;
  // In SQL, joining NULL with || makes the whole line NULL, hence the coalesce around the columns
  // that may be empty.
  for (const std::string& line : OwnerQuery(
           connection,
           "SELECT pid || ' ' || coalesce(state, '-') || ' ' || coalesce(wait_event_type || ':' || wait_event, '-')"
           " || ' blocked by ' || pg_blocking_pids(pid)::text || ' for '"
           " || coalesce(round(extract(epoch FROM now() - state_change)::numeric, 2)::text, '?') || ' s: '"
           " || left(coalesce(query, ''), 100)"
           " FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()")) {
    lines += line + "\n";
  }
  return lines;
}

StoreStatus TryQuery(const std::string& connection, const char* sql, std::string& first) {
  odbc::Connection session(std::make_shared<const SecretText>(std::string(connection)), odbc::Timeouts{});
  if (StoreStatus status = session.Connect(); !status.Ok()) return status;
  // No commit call follows, so the statement has to commit by itself.
  SQLSetConnectAttrW(session.Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  odbc::Statement statement(session);
  StoreStatus status = statement.Execute(sql, {}, "test query");
  // On this path, and when there is no row, `first` keeps the value the caller passed in.
  if (!status.Ok() || statement.Columns() == 0) return status;
  if (statement.Fetch(status)) first = statement.Text(0);
  return status;
}

}  // namespace tesvar::records::linemode
