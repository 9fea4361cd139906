/*
 * Keeps one ODBC session to the database server and runs statements on it. Connect leaves the
 * session in manual-commit mode; a Statement then executes, fetches one row at a time into its own
 * memory and answers column reads from there. Failures with driver diagnostics go through
 * Connection::Failure, which builds the operator's message, hides secrets and decides whether the
 * connection counts as lost. That verdict stays until the next failure or connection attempt
 * settles it anew.
 */
#include "records/win/odbc_connection.h"

#include <algorithm>
#include <charconv>

#include "common/utf8_text.h"
#include "records/connection_string.h"

namespace tesvar::records::odbc {
namespace {

// Utf8 and ReadColumn reinterpret the driver's characters as char16_t, which needs units of the
// same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

std::wstring Wide(std::string_view utf8) {
  const Text text = FromUtf8(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string Utf8(const SQLWCHAR* text, size_t length) {
  return ToUtf8(TextView(reinterpret_cast<const char16_t*>(text), length));
}

// Some driver managers count more than the text holds: it ends at its NUL.
size_t TextLength(const std::vector<SQLWCHAR>& text, SQLSMALLINT length) {
  // A negative length counts as 0, and the last element is left out as room for the NUL, so `text`
  // must not be empty.
  const size_t limit = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
  return static_cast<size_t>(std::find(text.begin(), text.begin() + static_cast<ptrdiff_t>(limit), SQLWCHAR{0}) -
                             text.begin());
}

// A message is read whole, so that a password in it is hidden whole, and
// only then cut to what a message box can show.
constexpr SQLSMALLINT kLongestDiagnostic = 32767;
constexpr size_t kShownDiagnostic = 1000;
constexpr size_t kLongestValue = 64 * 1024;

std::string Shortened(std::string text) {
  if (text.size() <= kShownDiagnostic) return text;
  // A three-byte character in bytes 998 to 1000 makes the loop step back from 1000 to its first
  // byte, 998, and the whole character is dropped.
  size_t cut = kShownDiagnostic;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  text.resize(cut);
  return text + " [cut]";
}

// The server's multi-line hints become one line of a message.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    // Leading blanks vanish and a run of them shrinks to one space: "HINT:\r\n\tretry " becomes
    // "HINT: retry".
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line.push_back(blank ? ' ' : c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// Class 08 is the connection's; 57P01-57P03 are the server ending or
// refusing sessions (an administrator's pg_terminate_backend, a shutdown).
// A statement's timeout is not: the server cancelled it and the session
// goes on, so repeating it would only wait as long again.
bool IsConnectionState(std::string_view state) { return state.starts_with("08") || state.starts_with("57P0"); }

}  // namespace

// server_ is built from the member connectionString_, since the parameter has been moved from by
// then; this relies on connectionString_ being declared first in the class.
Connection::Connection(SharedSecret connectionString, Timeouts timeouts)
    : connectionString_(std::move(connectionString)),
      server_(RedactConnectionString(connectionString_->Text())),
      timeouts_(timeouts) {}

Connection::~Connection() {
  // The connection goes first: ODBC does not free an environment that still has one.
  Disconnect();
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Walks the handle's diagnostic records from 1 until none is left and joins them with "; ". Call
// it before anything else uses or frees the handle, as the next ODBC call on it discards the
// records. One record with a connection state is enough to set lost_.
StoreStatus Connection::Failure(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
  std::string reason = server_ + ": " + std::string(what);
  lost_ = false;
  bool any = false;
  std::vector<SQLWCHAR> message(kLongestDiagnostic);
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    // The buffer is reused, so it is cleared lest a shorter message show the tail of the one
    // before it.
    std::fill(message.begin(), message.end(), SQLWCHAR{0});
    if (!Succeeded(SQLGetDiagRecW(handleType, handle, record, state, &nativeError, message.data(),
                                  kLongestDiagnostic, &length))) {
      break;
    }
    const std::string stateText = Utf8(state, 5);
    // The driver manager quotes the connection string back, and the server
    // may quote what the driver sent it.
    const std::string text =
        Shortened(RedactSecrets(OneLine(Utf8(message.data(), TextLength(message, length))), connectionString_->Text()));
    reason += (any ? "; " : ": ") + text + " (" + stateText + ")";
    lost_ = lost_ || IsConnectionState(stateText);
    any = true;
  }
  if (!any) reason += ": the driver gave no reason";
  // When no state has settled it, the driver is asked directly. A driver that cannot answer leaves
  // lost_ false.
  if (handleType != SQL_HANDLE_ENV && dbc_ != SQL_NULL_HDBC && !lost_) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (Succeeded(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) lost_ = dead == SQL_CD_TRUE;
  }
  return StoreStatus::Failure(StoreCode::Unavailable, std::move(reason));
}

// Drops the old session and makes a new one; the environment handle is kept for later reconnects.
// On success autocommit is off, so the first statement opens a transaction.
StoreStatus Connection::Connect() {
  Disconnect();
  if (env_ == SQL_NULL_HENV) {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = SQL_NULL_HENV;
      return StoreStatus::Failure(StoreCode::Unavailable, server_ + ": the ODBC driver manager cannot be used");
    }
    // The version must be declared before ODBC allocates a connection from this environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
    dbc_ = SQL_NULL_HDBC;
    return Failure(SQL_HANDLE_ENV, env_, "cannot connect to the database server");
  }
  // A driver without a connection timeout keeps the login and statement ones.
  const auto seconds = [](int s) { return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(s)); };
  // The login timeout has effect only when set before connecting.
  SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT, seconds(timeouts_.loginSeconds), 0);
  SQLSetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, seconds(timeouts_.querySeconds), 0);
  std::wstring wide = Wide(connectionString_->Text());
  const SQLRETURN result = SQLDriverConnectW(dbc_, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr,
                                             SQL_DRIVER_NOPROMPT);
  // Wiped before the result is looked at, so that success and failure both pass here.
  SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  if (!Succeeded(result)) {
    // The diagnostics are read before the handle is freed. lost_ is set afterwards because Failure
    // may have cleared it, and a session that was never made counts as lost whatever the state
    // says.
    StoreStatus status = Failure(SQL_HANDLE_DBC, dbc_, "cannot connect to the database server");
    lost_ = true;
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    return status;
  }
  if (!Succeeded(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
    StoreStatus status = Failure(SQL_HANDLE_DBC, dbc_, "cannot start transactions on the database server");
    Disconnect();
    return status;
  }
  lost_ = false;
  // Counted only once the session is fully usable; the first one is 1, so 0 matches no session.
  ++session_;
  return StoreStatus::Success();
}

void Connection::Disconnect() {
  if (dbc_ == SQL_NULL_HDBC) return;
  // ODBC refuses to disconnect while a transaction is open, so uncommitted work is rolled back
  // first.
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = SQL_NULL_HDBC;
}

// If the connection breaks during the commit, the server may have committed all the same; a caller
// that repeats its work must be able to recognise it.
StoreStatus Connection::Commit(std::string_view what) {
  if (Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) return StoreStatus::Success();
  return Failure(SQL_HANDLE_DBC, dbc_, what);
}

void Connection::Rollback() { SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK); }

StoreStatus Connection::CommitEachStatement(bool on, std::string_view what) {
  const SQLULEN mode = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  if (Succeeded(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0))) {
    return StoreStatus::Success();
  }
  StoreStatus status = Failure(SQL_HANDLE_DBC, dbc_, what);
  // Failing to switch on leaves the session open. Failing to switch back closes it, and lost_ is
  // set after Failure's own verdict so that the caller reconnects.
  if (!on) {
    Disconnect();
    lost_ = true;
  }
  return status;
}

Statement::~Statement() {
  if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

// May be called again on the same object: the old handle goes, with its unread rows. `what` is
// kept for failures that come later, while fetching.
StoreStatus Statement::Execute(const char* sql, const std::vector<Param>& params, std::string_view what) {
  what_ = what;
  if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_.Handle(), &stmt_))) {
    stmt_ = SQL_NULL_HSTMT;
    return connection_.Failure(SQL_HANDLE_DBC, connection_.Handle(), what_);
  }
  SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_.QueryTimeoutSeconds())), 0);

  // The bound buffers must live until the statement has run.
  std::vector<std::wstring> texts(params.size());
  // Sized once before binding: growing a vector in the loop would move addresses the driver
  // already holds.
  std::vector<int64_t> numbers(params.size());
  std::vector<SQLLEN> lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    // ODBC counts parameters from 1.
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN result;
    if (const int64_t* value = std::get_if<int64_t>(&params[i])) {
      numbers[i] = *value;
      lengths[i] = 0;
      result = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &numbers[i], 0,
                                &lengths[i]);
    } else {
      texts[i] = Wide(std::get<std::string>(params[i]));
      // The length is in bytes, the column size below in characters: "abc" gives 6 and 3. Empty
      // text is declared with size 1, as a driver may reject 0.
      lengths[i] = static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR));
      result = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                std::max<SQLULEN>(texts[i].size(), 1), 0, texts[i].data(), lengths[i], &lengths[i]);
    }
    if (!Succeeded(result)) return connection_.Failure(SQL_HANDLE_STMT, stmt_, what_);
  }
  const std::wstring statement = Wide(sql);
  const SQLRETURN result = SQLExecDirectW(stmt_, const_cast<SQLWCHAR*>(statement.c_str()), SQL_NTS);
  // SQL_NO_DATA is an UPDATE or DELETE that matched no row; RowCount tells the caller.
  if (!Succeeded(result) && result != SQL_NO_DATA) return connection_.Failure(SQL_HANDLE_STMT, stmt_, what_);
  return StoreStatus::Success();
}

// Reads a column in pieces of up to 511 characters, the 512th being the NUL: 1200 characters
// arrive as 511, 511 and 178. NULL becomes an empty optional, distinct from empty text.
StoreStatus Statement::ReadColumn(SQLUSMALLINT column, std::optional<std::string>& value) {
  std::u16string text;
  SQLWCHAR buffer[512];
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN result = SQLGetData(stmt_, column, SQL_C_WCHAR, buffer, sizeof buffer, &length);
    if (result == SQL_NO_DATA) break;
    if (!Succeeded(result)) return connection_.Failure(SQL_HANDLE_STMT, stmt_, what_);
    if (length == SQL_NULL_DATA) {
      value.reset();
      return StoreStatus::Success();
    }
    const size_t room = std::size(buffer) - 1;
    // The driver reports what was left before this call, not what it wrote. With 1200 characters
    // left it says 2400 bytes, and the minimum gives the 511 really in the buffer.
    const size_t got = length == SQL_NO_TOTAL ? room : std::min(room, static_cast<size_t>(length) / sizeof(SQLWCHAR));
    text.append(reinterpret_cast<const char16_t*>(buffer), got);
    if (result == SQL_SUCCESS) break;
    // A server that answers a huge text costs no more than this; the rest
    // of the value is left unread.
    if (text.size() >= kLongestValue) {
      text.resize(kLongestValue);
      text += u" [cut]";
      break;
    }
  }
  // Converted only when joined, since a surrogate pair may be split between two pieces.
  value = ToUtf8(text);
  return StoreStatus::Success();
}

// At the end, or when SQLFetch fails, row_ still holds the previous row, so callers must go by the
// return value.
bool Statement::Fetch(StoreStatus& status) {
  status = StoreStatus::Success();
  const SQLRETURN result = SQLFetch(stmt_);
  if (result == SQL_NO_DATA) return false;
  if (!Succeeded(result)) {
    status = connection_.Failure(SQL_HANDLE_STMT, stmt_, what_);
    return false;
  }
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt_, &columns);
  row_.assign(static_cast<size_t>(columns), std::nullopt);
  for (SQLUSMALLINT c = 0; c < static_cast<SQLUSMALLINT>(columns); ++c) {
    // Columns are read in ascending order, which many drivers require of SQLGetData; ODBC counts
    // them from 1, row_ from 0.
    if (status = ReadColumn(c + 1, row_[c]); !status.Ok()) return false;
  }
  return true;
}

StoreStatus Statement::ExecuteOneRow(const char* sql, const std::vector<Param>& params, std::string_view what,
                                     bool& found) {
  found = false;
  if (StoreStatus s = Execute(sql, params, what); !s.Ok()) return s;
  // No row is a success with `found` false; further rows stay unread.
  StoreStatus status;
  found = Fetch(status);
  return status;
}

int64_t Statement::RowCount() const {
  SQLLEN count = 0;
  // -1 cannot be mistaken for a count, so a test for exactly one changed row fails as it should.
  if (!Succeeded(SQLRowCount(stmt_, &count))) return -1;
  return count;
}

size_t Statement::Columns() const {
  SQLSMALLINT columns = 0;
  if (!Succeeded(SQLNumResultCols(stmt_, &columns))) return 0;
  return static_cast<size_t>(columns);
}

int64_t Statement::Int(size_t column) const {
  int64_t value = 0;
  return Int(column, value).Ok() ? value : 0;
}

StoreStatus Statement::Int(size_t column, int64_t& value) const {
  const std::string text = Text(column);
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "12a", " 12" and "+12" are refused. `value` counts only on
  // success, as "12a" still stores 12 in it.
  if (!IsNull(column) && error == std::errc() && at == end) return StoreStatus::Success();
  const std::string answer =
      column >= row_.size() ? "no such column" : IsNull(column) ? "NULL" : "\"" + text.substr(0, 40) + "\"";
  return StoreStatus::Failure(StoreCode::Unavailable, connection_.Server() + ": " + what_ +
                                                          ": the server answered " + answer + " for a number in column " +
                                                          std::to_string(column + 1));
}

}  // namespace tesvar::records::odbc
