/*
 * Checks the mark that names the owner of a database session, and the decision whether a session
 * is an earlier one of this station. SessionMark writes station id, process id and process start;
 * ParseSessionMark takes back only that exact form. IsOwnEarlierSession weighs the parsed mark,
 * the address and a lookup of running processes.
 */
#include "records/session_mark.h"

#include <gtest/gtest.h>

namespace tesvar::records {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

// The longest mark, for the largest process id and start, is what the
// server keeps of an application_name (63 bytes), so it is never cut.
TEST(SessionMark, ReadsBackWhatItWritesAndFitsTheServersLimit) {
  const SessionOwner owners[] = {{kId, 4, 1}, {kId, 123456, 0x01dab1c2d3e4f5a6}, {kId, UINT32_MAX, UINT64_MAX}};
  for (const SessionOwner& owner : owners) {
    const std::string mark = SessionMark(owner);
    // The last owner reaches the limit exactly: 3 for "tv ", 32 for the id, 10 and 16 for the
    // largest numbers and 2 spaces make 63.
    EXPECT_LE(mark.size(), 63u) << mark;
    EXPECT_EQ(ParseSessionMark(mark), owner) << mark;
  }
  EXPECT_EQ(SessionMark({kId, 123456, 0x01dab1c2d3e4f5a6}), "tv " + kId + " 123456 1dab1c2d3e4f5a6");
}

TEST(SessionMark, AnyOtherTextIsNoMark) {
  // 4294967296 is one past 32 bits and the seventeen-digit start one past 64. A leading zero, a
  // double space or upper-case hex would give one owner a second spelling. The last text ends just
  // before the start.
  const std::string cases[] = {
      "",
      "psql",
      "PostgreSQL JDBC Driver",
      "tv " + kId + " 123 1f",  // fine: the control
      "tv " + kId + " 123",
      "tv " + kId + " 123 1f extra",
      "TV " + kId + " 123 1f",
      "tv " + kId.substr(1) + " 123 1f",  // cut short
      "tv " + kId + "0 123 1f",
      "tv 0123456789ABCDEF0123456789ABCDEF 123 1f",
      "tv " + kId + " -1 1f",
      "tv " + kId + " 0123 1f",
      "tv " + kId + " 4294967296 1f",
      "tv " + kId + " 123 1F",
      "tv " + kId + " 123 10000000000000000",
      "tv " + kId + "  123 1f",
      ("tv " + kId + " 123 1f").substr(0, 40),
  };
  for (const std::string& text : cases) {
    // The one valid row shows that the others fail for their own difference and not for something
    // they all share.
    const bool control = text == "tv " + kId + " 123 1f";
    EXPECT_EQ(ParseSessionMark(text).has_value(), control) << text;
  }
}

// Ended only when every condition holds; each row breaks one.
TEST(SessionMark, OnlyThisComputersOwnEarlierSessionIsOurs) {
  const SessionOwner self{kId, 400, 1000};
  const std::string here = "10.0.0.5";
  const auto holder = [&](std::string address, const SessionOwner& owner) {
    return IdentityHolder{"77", "2024-05-01 08:00:00.1+00", "2024-05-01 08:00:00 +00", std::move(address),
                          SessionMark(owner)};
  };
  // Process 500 runs on this computer, started at 2000; nothing else does.
  const ProcessRunning running = [](uint32_t pid, uint64_t start) { return pid == 500 && start == 2000; };
  // A process id can be given out again, so only id and start together name a process. Id 500 with
  // start 1999 is gone, although a process 500 started at 2000 is running.
  const struct {
    const char* name;
    IdentityHolder holder;
    std::string ownAddress;
    bool ours;
  } cases[] = {
      {"a process that is gone", holder(here, {kId, 600, 3000}), here, true},
      {"this process's id, another start", holder(here, {kId, 400, 999}), here, true},
      {"a process of that id started again", holder(here, {kId, 500, 1999}), here, true},
      {"this very process", holder(here, self), here, true},
      {"a process still running here", holder(here, {kId, 500, 2000}), here, false},
      {"another computer", holder("10.0.0.6", {kId, 600, 3000}), here, false},
      {"an address the server does not show", holder("", {kId, 600, 3000}), "", false},
      {"another station id", holder(here, {"fedcba9876543210fedcba9876543210", 600, 3000}), here, false},
      {"no mark", IdentityHolder{"77", "", "", here, "psql"}, here, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOwnEarlierSession(c.holder, c.ownAddress, self, running), c.ours) << c.name;
  }
  EXPECT_FALSE(IsOwnEarlierSession(holder(here, {"", 600, 3000}), here, SessionOwner{"", 400, 1000}, running))
      << "a station without an id owns nothing";
}

}  // namespace
}  // namespace tesvar::records
