#pragma once
// ODBC connection strings as Setting.ini [Production] Database= holds them
// for line mode. A password in one is never shown or recorded: every text
// that names the server goes through RedactConnectionString, and every text
// the driver or the server wrote through RedactSecrets.
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::records {

// One "key=value" of a connection string, as views into its text. The
// value is as written: braces or quotes kept, blanks around it included.
struct ConnectionAttribute {
  std::string_view key;  // blanks around it removed
  std::string_view value;
  bool hasValue = false;  // false for a piece without '='
};

// Splits by ODBC's rules: ';' ends an attribute except inside a braced value
// ("{a;b}}c}", where "}}" is one '}') or a quoted one ("\"a;b\"", where ""
// is one '"'). An unclosed brace or quotation mark runs to the end.
std::vector<ConnectionAttribute> ParseConnectionString(std::string_view text);

enum class DatabaseKind {
  File,     // a path of an SQLite file (empty: the default one)
  Server,   // an ODBC connection string: a key Driver, DSN or FILEDSN anywhere
  Unclear,  // attributes, but none that names a driver or a data source
};

// Which store [Production] Database= names. A path may hold '=' but its
// text before it is never a plain attribute name, so a text with one
// ("Server=db;PWD=x") is Unclear rather than a file of that name.
DatabaseKind ClassifyDatabase(std::string_view text);

// The connection string with the value of every secret attribute replaced
// by "***": PWD, Password, pqopt, and any attribute whose value holds
// "password=" (any case). Everything else is kept as written.
std::string RedactConnectionString(std::string_view text);

// A message of the driver manager, the driver or the server with every
// secret value of the connection string (as written, and without its
// braces or quotes) replaced by "***".
std::string RedactSecrets(std::string_view message, std::string_view connectionString);

}  // namespace tesvar::records
