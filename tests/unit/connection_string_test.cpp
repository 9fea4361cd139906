#include "records/connection_string.h"

#include <gtest/gtest.h>

#include <string>

namespace tesvar::records {
namespace {

TEST(ConnectionString, DriverOrDsnSelectsTheServer) {
  const std::pair<const char*, bool> cases[] = {
      {"Driver={PostgreSQL Unicode};Server=db;Database=line", true},
      {"DSN=Line", true},
      {"dsn=Line;UID=station", true},
      {"  DRIVER = {PostgreSQL Unicode}", true},
      {"C:\\ProgramData\\Tesvar\\Production.db", false},
      {"Production.db", false},
      {"D:\\DSN=weird\\Production.db", false},
      {"DriverX=1", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(IsOdbcConnectionString(text), expected) << text;
  }
}

struct RedactCase {
  const char* text;
  const char* expected;
  const char* secret;  // must not survive
};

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
  };
  for (const RedactCase& c : cases) {
    const std::string redacted = RedactConnectionString(c.text);
    EXPECT_EQ(redacted, c.expected) << c.text;
    if (c.secret) {
      EXPECT_EQ(redacted.find(c.secret), std::string::npos) << c.text;
    }
  }
}

}  // namespace
}  // namespace tesvar::records
