#pragma once
// One ODBC connection to the line's database server and the statements run
// on it. Values always go in as bound parameters. The connection runs in
// manual-commit mode: a store call is one transaction, ended by Commit or
// Rollback. Every failure names the server by its redacted connection
// string.
#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/secret_text.h"
#include "records/store_status.h"

namespace tesvar::records::odbc {

struct Timeouts {
  int loginSeconds = 5;  // connecting and logging in
  int querySeconds = 10;  // one statement, waiting for locks included
};

// A value for one '?' of a statement: a number or UTF-8 text.
using Param = std::variant<int64_t, std::string>;

class Connection {
 public:
  // The connection string, with its password, is kept once: shared with
  // whoever opened the connection, never copied.
  Connection(SharedSecret connectionString, Timeouts timeouts);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The redacted connection string: the server's name in every message.
  const std::string& Server() const { return server_; }

  bool Connected() const { return dbc_ != SQL_NULL_HDBC; }
  StoreStatus Connect();
  void Disconnect();

  StoreStatus Commit(std::string_view what);
  void Rollback();
  // On: the server commits each statement as it ends (an open transaction
  // is committed first). Off again, transactions are the caller's; a
  // connection that cannot go back is closed, since its next call expects a
  // transaction of its own.
  StoreStatus CommitEachStatement(bool on, std::string_view what);

  // The last failure was the connection itself (gone, refused, timed out):
  // reconnecting may help, where a refused statement would fail again.
  bool Lost() const { return lost_; }

  // "<server>: <what>: <the driver's diagnostics>", and Lost() updated.
  StoreStatus Failure(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what);

  SQLHDBC Handle() const { return dbc_; }
  // Counts the sessions made: what a session holds on the server (a
  // session-level lock) is gone once this has changed.
  uint64_t Session() const { return session_; }
  int QueryTimeoutSeconds() const { return timeouts_.querySeconds; }

 private:
  SharedSecret connectionString_;
  std::string server_;
  Timeouts timeouts_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool lost_ = false;
  uint64_t session_ = 0;
};

// One statement on a connection: execute, then read its rows.
class Statement {
 public:
  explicit Statement(Connection& connection) : connection_(connection) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  StoreStatus Execute(const char* sql, const std::vector<Param>& params, std::string_view what);

  // Reads the next row; false at the end, or on a failure that `status` holds.
  bool Fetch(StoreStatus& status);
  // Runs the statement and reads its one row; `found` tells if there was one.
  StoreStatus ExecuteOneRow(const char* sql, const std::vector<Param>& params, std::string_view what, bool& found);

  // Rows changed by an UPDATE or INSERT.
  int64_t RowCount() const;
  // Columns of the result; 0 for a statement that returns no rows.
  size_t Columns() const;

  // A column the row does not have reads as NULL.
  bool IsNull(size_t column) const { return column >= row_.size() || !row_[column].has_value(); }
  std::string Text(size_t column) const { return IsNull(column) ? std::string() : *row_[column]; }
  // 0 for anything but a whole number: for values the station only shows.
  int64_t Int(size_t column) const;
  // A whole number, or a failure naming what the server answered instead
  // (no such column, NULL, text): for values the station acts on.
  StoreStatus Int(size_t column, int64_t& value) const;

 private:
  StoreStatus ReadColumn(SQLUSMALLINT column, std::optional<std::string>& value);

  Connection& connection_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::string what_;
  std::vector<std::optional<std::string>> row_;
};

}  // namespace tesvar::records::odbc
