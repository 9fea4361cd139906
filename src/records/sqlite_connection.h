#pragma once
// Owned SQLite handles and the few statement helpers the store needs. Values
// always go in as bound parameters.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/store_status.h"

namespace tesvar::records::sqlite {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens with the given flags; on failure `db` is empty and `status` says why.
StoreStatus OpenDatabase(const std::string& path, int flags, int busyTimeoutMs, Database& db);

// "<path>: <what>: <SQLite's words> (<the system's words>)".
StoreStatus Failure(sqlite3* db, int result, const std::string& path, std::string_view what);

// Runs SQL without parameters (schema, pragmas, transactions).
int Execute(sqlite3* db, const char* sql);

class Statement {
 public:
  int Prepare(sqlite3* db, const char* sql);

  // Each use starts clean, so a statement never holds a read snapshot
  // between calls.
  void Reset();
  void Bind(int index, int64_t value);
  void Bind(int index, std::string_view text);
  void BindNull(int index);
  int Step();

  bool IsNull(int column) const;
  int64_t Int(int column) const;
  std::string Text(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// Resets a statement when a call is done with it.
class StatementUse {
 public:
  explicit StatementUse(Statement& s) : s_(s) { s_.Reset(); }
  ~StatementUse() { s_.Reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  Statement& s_;
};

}  // namespace tesvar::records::sqlite
