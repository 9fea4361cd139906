#include "records/given_up_sessions.h"

#include <gtest/gtest.h>

namespace tesvar::records {
namespace {

// What one store gave up stays for the next until a connection ended it;
// what was given up meanwhile stays too.
TEST(GivenUpSessions, KeptUntilEnded) {
  GivenUpSessions sessions;
  sessions.Add({"101", "2024-05-01 08:00:00.1+00"});
  sessions.Add({"101", "2024-05-01 08:00:00.1+00"});
  sessions.Add({"", ""});  // a store that never had a session
  sessions.Add({"101", "2024-05-01 09:00:00.1+00"});  // the same process number, a later session
  const std::vector<ServerSession> pending = sessions.Pending();
  EXPECT_EQ(pending, (std::vector<ServerSession>{{"101", "2024-05-01 08:00:00.1+00"},
                                                 {"101", "2024-05-01 09:00:00.1+00"}}));
  sessions.Add({"202", "2024-05-01 10:00:00.1+00"});
  sessions.Ended(pending);
  EXPECT_EQ(sessions.Pending(), (std::vector<ServerSession>{{"202", "2024-05-01 10:00:00.1+00"}}));
}

}  // namespace
}  // namespace tesvar::records
