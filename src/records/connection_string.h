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

namespace tesvar::records {

// One server that a line's connection string lists: its host as written
// and its port ("" for the driver's default).
struct ListedServer {
  std::string host;
  std::string port;
  std::string Name() const { return port.empty() ? host : host + ":" + port; }
};

// What makes a list of servers unusable, or would let the driver pick the
// wrong one.
enum class ServerListProblem {
  None,
  EmptyName,       // "h1,,h2": a server without a name
  NamedTwice,      // one host and port given twice
  PortCut,         // Port= longer than the 9 characters the driver keeps
  PortCount,       // neither one port for all nor one per server
  PortInBoth,      // Port= and a port= inside pqopt
  NoReadWrite,     // several servers without target_session_attrs=read-write
  ConnectTimeout,  // connect_timeout inside pqopt, which fails the connection
};

struct ServerList {
  // Empty when the text names no server (a DSN holds it).
  std::vector<ListedServer> servers;
  ServerListProblem problem = ServerListProblem::None;
  std::string detail;  // what the problem is about: a name, a value
};

// The servers of Server= (or Servername=), "h1,h2,...", with the ports of
// Port= or of port= inside pqopt, whose options are separated by blanks.
ServerList ListServers(std::string_view connectionString);

// The problem in words, naming the servers; "" when there is none.
std::string ServerListMessage(const ServerList& list);

// The connection string for one listed server alone, whether it accepts
// writes or not: the other attributes as written, pqopt without the
// server choice and the port list.
std::string ForOneServer(std::string_view connectionString, const ListedServer& server);

}  // namespace tesvar::records
