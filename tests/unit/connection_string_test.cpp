/*
 * Checks, mostly by tables, how a connection text is read and rewritten. The text is judged to
 * name a server or a file, and its secrets are replaced by ***, both in the text and in driver
 * messages about it. ListServers turns the server and port attributes into a list or a problem;
 * ForOneServer takes the same text with one entry of that list, and ListServers must be able to
 * read its result again.
 */
#include "records/connection_string.h"

#include <gtest/gtest.h>

#include <string>

namespace tesvar::records {
namespace {

// Keys match as whole words, whatever their case or the blanks around them, so DriverX names no
// driver. A Driver inside a braced or quoted value belongs to that value and does not count. A
// path stays a file even when it holds a '=', as D:\DSN=weird\Production.db does.
TEST(ConnectionString, AnyDriverDsnOrFileDsnKeySelectsTheServer) {
  using enum DatabaseKind;
  // In the last row the ten thousand braces stand where a key is expected, not at the start of a
  // value, so they quote nothing and the Driver after the ';' still counts.
  const std::pair<std::string, DatabaseKind> cases[] = {
      {"Driver={PostgreSQL Unicode};Server=db;Database=line", Server},
      {"DSN=Line", Server},
      {"dsn=Line;UID=station", Server},
      {"  DRIVER = {PostgreSQL Unicode}", Server},
      // Not first: the key decides wherever it stands.
      {"Server=db;Driver={PostgreSQL Unicode};Database=line;PWD=pw", Server},
      {"UID=a;FILEDSN=C:\\line.dsn", Server},
      {"FileDsn=line.dsn", Server},
      {"Server=db;dRiVeR=x;DSN=y;DSN=z", Server},
      {"C:\\ProgramData\\Tesvar\\Production.db", File},
      {"Production.db", File},
      {"D:\\DSN=weird\\Production.db", File},
      {"\\\\server\\share=1\\Production.db", File},
      {"%ProgramData%\\Tesvar\\Production.db", File},
      {"", File},
      // Attributes that name no driver or data source: a set-up error.
      {"Server=db;Database=line;PWD=pw", Unclear},
      {"DriverX=1", Unclear},
      {"Server=db;PWD={Driver=x;DSN=y}", Unclear},
      {"Server=db;PWD=\"a;Driver=x\"", Unclear},
      {"Server=db;PWD={unclosed;Driver=x", Unclear},
      {"=;=;Driver", File},
      {std::string(10000, 'x') + "=1", Unclear},
      {std::string(10000, '{') + ";Driver=x", Server},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ClassifyDatabase(text), expected) << text.substr(0, 80);
  }
}

struct RedactCase {
  const char* text;
  const char* expected;
  // Null where the row has no secret to look for. The single k covers k8, k9 and k10 at once,
  // since that row's expected text has no k.
  const char* secret;  // must not survive
};

// A braced value runs to the first single '}', and '}}' is a brace inside it: in
// Password={a;b}};c};Server=s the secret ends after c and Server is kept. Blanks around the key
// stay, blanks around the value go with it, and an empty password becomes *** too.
TEST(ConnectionString, PasswordsAreHiddenAndTheRestKept) {
  const RedactCase cases[] = {
      {"Driver={PostgreSQL Unicode};Server=db;UID=line;PWD=s3cret;", "Driver={PostgreSQL Unicode};Server=db;UID=line;PWD=***;",
       "s3cret"},
      {"DSN=Line;pwd=abc", "DSN=Line;pwd=***", "abc"},
      {"DSN=Line;Password=hunter2;UID=x", "DSN=Line;Password=***;UID=x", "hunter2"},
      {"Driver=x;Password={a;b}};c};Server=s", "Driver=x;Password=***;Server=s", "b}};c"},
      {"Driver={Some;Driver}};X};PWD={p;w};Port=5432", "Driver={Some;Driver}};X};PWD=***;Port=5432", "p;w"},
      {"Driver=x;PWD={unclosed;Server=s", "Driver=x;PWD=***", "unclosed"},
      {" Pwd =topsecret ; DSN=Line", " Pwd =***; DSN=Line", "topsecret"},
      {"DSN=Line;PWD=", "DSN=Line;PWD=***", nullptr},
      {"DSN=Line", "DSN=Line", nullptr},
      {"DSN=Line;;UID=a;flag", "DSN=Line;;UID=a;flag", nullptr},
      {"DSN=PWD;UID=pwd", "DSN=PWD;UID=pwd", nullptr},
      // libpq's options, which may carry the password too.
      {"Driver=x;pqopt={password=pq1 sslmode=require};UID=u", "Driver=x;pqopt=***;UID=u", "pq1"},
      {"Driver=x;PQOPT=password=pq2", "Driver=x;PQOPT=***", "pq2"},
      {"Driver=x;Options={host=a PassWord=pq3}", "Driver=x;Options=***", "pq3"},
      // Quoted: the ';' inside is part of the password.
      {"DSN=Line;PWD=\"a;bq4\";UID=u", "DSN=Line;PWD=***;UID=u", "bq4"},
      {"DSN=Line;PWD=\"x\"\";yq5\"", "DSN=Line;PWD=***", "yq5"},
      // An unclosed brace before the password hides it with the rest.
      {"Driver={PostgreSQL;PWD=ub6;Server=s", "Driver=***", "ub6"},
      {"Server={a;PWD=ub7", "Server=***", "ub7"},
      {"Server=\"a;PWD=ub8", "Server=***", "ub8"},
      {"DSN=a;pWd=k8;PASSWORD=k9;pwd=k10", "DSN=a;pWd=***;PASSWORD=***;pwd=***", "k"},
      {"DSN=a;PWD=;PWD= {} ", "DSN=a;PWD=***;PWD=***", nullptr},
  };
  for (const RedactCase& c : cases) {
    const std::string redacted = RedactConnectionString(c.text);
    EXPECT_EQ(redacted, c.expected) << c.text;
    if (c.secret) {
      // Looked for apart from the comparison, so a row whose expected text still shows the secret
      // fails as well.
      EXPECT_EQ(redacted.find(c.secret), std::string::npos) << c.text;
    }
  }
}

// The secrets are taken from the connection text and replaced in the message both as written and
// with the quoting undone: {p;w}}d} and p;w}d each become ***. An empty password gives nothing to
// look for, so that message comes back unchanged.
TEST(ConnectionString, DriverMessagesLoseEverySecretValue) {
  struct Case {
    const char* connection;
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {"DSN=Line;PWD={p;w}}d}", "bad login {p;w}}d} for p;w}d", "bad login *** for ***"},
      {"DSN=Line;PWD=\"q;r\"", "[unixODBC]PWD=\"q;r\"; q;r", "[unixODBC]PWD=***; ***"},
      {"Driver=x;pqopt={password=s1 sslmode=require}", "invalid pqopt password=s1 sslmode=require",
       "invalid pqopt ***"},
      {"DSN=Line;UID=u", "role u unknown", "role u unknown"},
      {"DSN=Line;PWD=", "no password supplied", "no password supplied"},
      // The driver manager may read the password out of an unclosed brace.
      {"Driver={PostgreSQL;PWD=u9;Server=s", "[unixODBC]Driver {PostgreSQL;PWD=u9;Server=s: PWD=u9",
       "[unixODBC]Driver ***: PWD=***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactSecrets(c.message, c.connection), c.expected) << c.connection;
  }
}

// With this option libpq passes over servers that accept only read-only sessions, so a list of
// primary and standbys leads to the primary. Lists of several servers without it are refused
// below.
constexpr std::string_view kReadWrite = "pqopt={target_session_attrs=read-write}";

std::string Line(std::string_view servers) {
  return "Driver={PostgreSQL Unicode};" + std::string(servers) + ";Database=line;UID=station;PWD=pw;";
}

std::string Names(const ServerList& list) {
  std::string names;
  for (const ListedServer& s : list.servers) names += (names.empty() ? "" : " ") + s.Name();
  return names;
}

// Ports pair with hosts by position, and a single port serves all hosts: h1,h2 with 5432 gives
// h1:5432 and h2:5432. A host may repeat if its ports differ. One server alone needs no
// target_session_attrs, and a DSN that lists no server gives an empty list, not a problem.
TEST(ConnectionString, ListsThePrimaryAndItsStandbysWithTheirPorts) {
  const std::pair<std::string, std::string> cases[] = {
      {Line("Server=db"), "db"},
      {Line("Server=db;Port=5432"), "db:5432"},
      {Line("Servername=h1,h2;Port=5432;pqopt={target_session_attrs=read-write}"), "h1:5432 h2:5432"},
      {Line("SERVER= h1 , h2 ;Port=5441,5442;pqopt={target_session_attrs=read-write}"), "h1:5441 h2:5442"},
      {Line("Server=h,h,h;pqopt={target_session_attrs=read-write port=5433,5434,5435}"), "h:5433 h:5434 h:5435"},
      {Line("Server=h1,h2;pqopt={sslmode=prefer target_session_attrs=read-write}"), "h1 h2"},
      {"DSN=TesvarLine", ""},
  };
  for (const auto& [text, expected] : cases) {
    const ServerList list = ListServers(text);
    EXPECT_EQ(list.problem, ServerListProblem::None) << text << ": " << ServerListMessage(list);
    EXPECT_EQ(Names(list), expected) << text;
    EXPECT_EQ(ServerListMessage(list), "") << text;
  }
}

// A server is named twice when host and port agree, the host compared regardless of case. Three
// ports for three hosts are PortCut when they stand in Port, though the test above takes three
// inside pqopt; two ports for three hosts are PortCount. A connect_timeout is refused even for a
// single server.
TEST(ConnectionString, RefusesListsTheDriverWouldMisread) {
  using enum ServerListProblem;
  struct Case {
    std::string text;
    ServerListProblem problem;
    std::string named;  // the message names it
  };
  const Case cases[] = {
      {Line("Server=h1,h1;Port=5432;pqopt={target_session_attrs=read-write}"), NamedTwice, "h1:5432"},
      {Line("Server=h1,H1;pqopt={target_session_attrs=read-write}"), NamedTwice, "H1"},
      {Line("Server=h,h;pqopt={target_session_attrs=read-write port=5441,5441}"), NamedTwice, "h:5441"},
      {Line("Server=h1,,h2;pqopt={target_session_attrs=read-write}"), EmptyName, "h1,,h2"},
      {Line("Server=h1,h2,h3;Port=5433,5434,5435;pqopt={target_session_attrs=read-write}"), PortCut,
       "5433,5434,5435"},
      {Line("Server=h1,h2,h3;Port=5441,5442;pqopt={target_session_attrs=read-write}"), PortCount, "5441,5442"},
      {Line("Server=h1,h2;Port=5441;pqopt={target_session_attrs=read-write port=5441,5442}"), PortInBoth,
       "port=5441,5442"},
      {Line("Server=h1,h2;Port=5432"), NoReadWrite, "h1,h2"},
      {Line("Server=h1,h2;pqopt={target_session_attrs=any}"), NoReadWrite, "target_session_attrs=read-write"},
      // Options inside pqopt are separated by blanks, not by a ';'.
      {Line("Server=h1,h2;pqopt={sslmode=prefer;target_session_attrs=read-write}"), NoReadWrite, "h1,h2"},
      {Line("Server=h1,h2;pqopt={target_session_attrs=read-write connect_timeout=3}"), ConnectTimeout,
       "connect_timeout"},
      {Line("Server=db;pqopt={connect_timeout=3}"), ConnectTimeout, "connect_timeout"},
  };
  for (const Case& c : cases) {
    const ServerList list = ListServers(c.text);
    EXPECT_EQ(list.problem, c.problem) << c.text;
    EXPECT_NE(ServerListMessage(list).find(c.named), std::string::npos) << ServerListMessage(list);
  }
}

// Hosts, ports and target_session_attrs are cut out, also from inside pqopt, and one Servername
// and Port are added at the end. The other attributes keep their order and quoting, as PWD={p;w}
// shows.
TEST(ConnectionString, OneServerAloneKeepsEverythingButTheChoiceOfServer) {
  const std::string text = "Driver={PostgreSQL Unicode};Servername=h1,h2;UID=station;PWD={p;w};"
                           "pqopt={sslmode=require target_session_attrs=read-write port=5441,5442};Database=line";
  const ServerList list = ListServers(text);
  ASSERT_EQ(list.servers.size(), 2u);
  const std::string second = ForOneServer(text, list.servers[1]);
  EXPECT_EQ(second, "Driver={PostgreSQL Unicode};UID=station;PWD={p;w};pqopt={sslmode=require};Database=line;"
                    "Servername=h2;Port=5442;");
  // Read back, the text is a plain single server, so the missing target_session_attrs is no
  // problem.
  const ServerList alone = ListServers(second);
  EXPECT_EQ(alone.problem, ServerListProblem::None);
  EXPECT_EQ(Names(alone), "h2:5442");
  // This pqopt held only target_session_attrs, so the whole attribute goes instead of staying
  // empty. The ';' that already ended the text is not doubled.
  EXPECT_EQ(ForOneServer(Line("Server=h1,h2;Port=5432;" + std::string(kReadWrite)), {"h1", "5432"}),
            "Driver={PostgreSQL Unicode};Database=line;UID=station;PWD=pw;Servername=h1;Port=5432;");
}

}  // namespace
}  // namespace tesvar::records
