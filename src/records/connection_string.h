#pragma once
// ODBC connection strings as Setting.ini [Production] Database= holds them
// for line mode. A password in one is never shown or recorded: every text
// that names the server goes through RedactConnectionString.
#include <string>
#include <string_view>

namespace tesvar::records {

// True when the text starts with a "Driver=" or "DSN=" attribute (any case,
// blanks allowed around the key): the records are on a database server, not
// in an SQLite file.
bool IsOdbcConnectionString(std::string_view text);

// The connection string with the value of every PWD= and Password= attribute
// replaced by "***", braced values ("{a;b}}c}") included; everything else is
// kept as written. An unclosed brace hides the rest of the text.
std::string RedactConnectionString(std::string_view text);

}  // namespace tesvar::records
