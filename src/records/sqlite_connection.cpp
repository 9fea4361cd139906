/*
 * Opens SQLite databases and wraps prepared statements. Execute, Prepare and Step return SQLite's
 * raw result codes, which Failure can turn into a StoreStatus. A Statement is prepared once, then
 * bound, stepped and read, with Reset before it is bound again.
 */
#include "records/sqlite_connection.h"

#include <system_error>

namespace tesvar::records::sqlite {
namespace {

std::string SystemReason(int systemError) {
#ifdef _WIN32
  return "Windows error " + std::to_string(systemError);
#else
  return std::generic_category().message(systemError);
#endif
}

}  // namespace

StoreStatus OpenDatabase(const std::string& path, int flags, int busyTimeoutMs, Database& db) {
  sqlite3* raw = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  // Stored before the check because SQLite usually returns a handle even when opening fails, and
  // Failure reads the reason from it.
  db.reset(raw);
  if (result != SQLITE_OK) {
    StoreStatus status = Failure(db.get(), result, path, "cannot open");
    db.reset();
    return status;
  }
  sqlite3_busy_timeout(db.get(), busyTimeoutMs);
  return StoreStatus::Success();
}

// Reads the connection's latest error, so call it before anything else uses that connection.
StoreStatus Failure(sqlite3* db, int result, const std::string& path, std::string_view what) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX, 779, gives 11,
  // SQLITE_CORRUPT.
  const int primary = result & 0xFF;
  const StoreCode code =
      (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) ? StoreCode::Damaged : StoreCode::Unavailable;
  std::string reason = path + ": " + std::string(what) + ": ";
  reason += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
  if (const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0; systemError != 0) {
    reason += " (" + SystemReason(systemError) + ")";
  }
  return StoreStatus::Failure(code, std::move(reason));
}

int Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int Statement::Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  stmt_.reset(raw);
  return result;
}

void Statement::Reset() {
  sqlite3_reset(stmt_.get());
  // sqlite3_reset keeps the old bindings; cleared, a parameter not bound again is NULL.
  sqlite3_clear_bindings(stmt_.get());
}

// Parameter indexes start at 1, result columns at 0.
void Statement::Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_.get(), index, value); }

void Statement::Bind(int index, std::string_view text) {
  // An empty view may have no data pointer, which SQLite would store as NULL.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::BindNull(int index) { sqlite3_bind_null(stmt_.get(), index); }

int Statement::Step() { return sqlite3_step(stmt_.get()); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

std::string Statement::Text(int column) const {
  // Fetched before the byte count, which then measures the UTF-8 form. NULL also reads as an empty
  // text; only IsNull tells them apart.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt_.get(), column));
}

}  // namespace tesvar::records::sqlite
