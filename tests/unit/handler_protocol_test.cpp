/*
 * Checks the text protocol a handler speaks, without a desk or a gang behind it. ParseCommand
 * takes one line and the number of sites and gives either a command or an error with its reason;
 * ErrLine turns those two into the reply. The tables pair lines with the fields or the error they
 * must give. The rest checks that names and site lists come out as plain ASCII.
 */
#include "handler/handler_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesvar::handler {
namespace {

// Valid site numbers on the line are therefore 1 to 4.
constexpr size_t kSites = 4;

TEST(HandlerProtocol, CommandsTheLineTakes) {
  struct Case {
    std::string line;
    CommandKind kind;
    std::string cycleId;
    bool all;
    std::vector<uint32_t> sites;
  };
  // 64 characters is the longest cycle-id accepted; the table of refusals has one of 65.
  const std::string id64(64, 'x');
  // Command words and ALL match in any case, while a cycle-id keeps its own. Extra blanks are
  // skipped, a site list comes back sorted, so 3,1 gives 1 and 3, and ALL leaves the list empty.
  const Case cases[] = {
      {"HELLO", CommandKind::Hello, "", false, {}},
      {"sites", CommandKind::Sites, "", false, {}},
      {"START c1 ALL", CommandKind::Start, "c1", true, {}},
      {"start Lot-7.cycle_12 all", CommandKind::Start, "Lot-7.cycle_12", true, {}},
      {"START c2 3,1", CommandKind::Start, "c2", false, {1, 3}},
      {"START  c3   4 ", CommandKind::Start, "c3", false, {4}},
      {"START " + id64 + " 1,2,3,4", CommandKind::Start, id64, false, {1, 2, 3, 4}},
      {"RESULT? c1", CommandKind::ResultOf, "c1", false, {}},
      {"STATUS", CommandKind::Status, "", false, {}},
      {"RESUME 2", CommandKind::Resume, "", false, {2}},
      {"QUIT", CommandKind::Quit, "", false, {}},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = ParseCommand(c.line, kSites);
    ASSERT_TRUE(parsed.command.has_value()) << c.line << ": " << parsed.reason;
    EXPECT_EQ(parsed.command->kind, c.kind) << c.line;
    EXPECT_EQ(parsed.command->cycleId, c.cycleId) << c.line;
    EXPECT_EQ(parsed.command->allSites, c.all) << c.line;
    EXPECT_EQ(parsed.command->sites, c.sites) << c.line;
  }
  // Unlike the command word, a token's case matters, so it must come through exactly as sent.
  const ParsedCommand auth = ParseCommand("AUTH s3cret-Token_0123456789", kSites);
  ASSERT_TRUE(auth.command.has_value());
  EXPECT_EQ(auth.command->token, "s3cret-Token_0123456789");
}

TEST(HandlerProtocol, LinesItRefusesAndWhy) {
  struct Case {
    std::string line;
    ErrorCode error;
  };
  // A list that is badly formed, holds 0 or repeats a site is BadSiteList, as is the huge 999999;
  // a plain 5 is SiteOutOfRange with four sites. The last line has 9 + 248 = 257 bytes, one too
  // many, and its length is reported ahead of its bad list.
  const Case cases[] = {
      {"", ErrorCode::UnknownCommand},
      {"   ", ErrorCode::UnknownCommand},
      {"PROGRAM c1 ALL", ErrorCode::UnknownCommand},
      {"HELLO there", ErrorCode::Malformed},
      {"START c1", ErrorCode::Malformed},
      {"START", ErrorCode::Malformed},
      // A cycle-id with a blank in it is two fields.
      {"START c 1 ALL", ErrorCode::Malformed},
      {"START " + std::string(65, 'x') + " ALL", ErrorCode::BadCycleId},
      {"START c/1 ALL", ErrorCode::BadCycleId},
      {"START c1 SOME", ErrorCode::BadSiteList},
      {"START c1 0", ErrorCode::BadSiteList},
      {"START c1 1,,2", ErrorCode::BadSiteList},
      {"START c1 1,", ErrorCode::BadSiteList},
      {"START c1 2,2", ErrorCode::BadSiteList},
      {"START c1 -1", ErrorCode::BadSiteList},
      {"START c1 999999", ErrorCode::BadSiteList},
      {"START c1 5", ErrorCode::SiteOutOfRange},
      {"START c1 1,5", ErrorCode::SiteOutOfRange},
      {"RESULT?", ErrorCode::Malformed},
      {"RESULT? c1 c2", ErrorCode::Malformed},
      {"RESULT? c:1", ErrorCode::BadCycleId},
      {"RESUME", ErrorCode::Malformed},
      {"RESUME x", ErrorCode::BadSiteList},
      {"RESUME 9", ErrorCode::SiteOutOfRange},
      {"AUTH", ErrorCode::Malformed},
      {"START c1\tALL", ErrorCode::NotText},
      {std::string("HEL\0LO", 6), ErrorCode::NotText},
      {"START c\xc3\xa9 ALL", ErrorCode::NotText},
      {"\x16\x03\x01\x02", ErrorCode::NotText},
      {"START c1 " + std::string(248, '1'), ErrorCode::LineTooLong},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = ParseCommand(c.line, kSites);
    EXPECT_FALSE(parsed.command.has_value()) << c.line;
    EXPECT_EQ(parsed.error, c.error) << c.line << ": " << parsed.reason;
    // The number after ERR is the enum's own value, so renumbering ErrorCode would change what
    // clients receive.
    const std::string err = ErrLine(parsed.error, parsed.reason);
    EXPECT_EQ(err.rfind("ERR " + std::to_string(static_cast<uint32_t>(c.error)) + " ", 0), 0u) << err;
    // A reply is one line of printable ASCII, whatever came in.
    for (const char ch : err) EXPECT_TRUE(ch >= ' ' && ch <= '~') << err;
  }
  // 256 bytes is a command still.
  EXPECT_TRUE(ParseCommand("START c1 1" + std::string(246, ' '), kSites).command.has_value());
}

TEST(HandlerProtocol, RepliesAreOneLineOfAsciiWords) {
  // Bytes outside printable ASCII become one question mark each: three for the character and two
  // for CR and LF make five. The flag turns blanks into underscores, which keeps a name one word
  // in a SITES reply.
  EXPECT_EQ(AsciiField("Writer A \xe7\x83\xa7\r\n", true), "Writer_A_?????");
  EXPECT_EQ(AsciiField("Chip not found", false), "Chip not found");
  EXPECT_EQ(SiteListText({1, 3, 4}), "1,3,4");
}

}  // namespace
}  // namespace tesvar::handler
