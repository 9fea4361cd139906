/*
 * Checks how the arguments of the serve command become a parsed line, or a refusal that carries an
 * error text. Options that are left out come back as empty text, with no default filled in by the
 * parser.
 */
#include <gtest/gtest.h>

#include "cmd/command_line.h"

namespace tesvar::cmd {
namespace {

TEST(ServeCommandLine, ListenAndTokenFile) {
  const struct {
    std::vector<Text> args;
    const char16_t* listen;
    const char16_t* tokenFile;
  } accepted[] = {
      {{u"serve"}, u"", u""},
      {{u"serve", u"--listen", u"127.0.0.1:9000"}, u"127.0.0.1:9000", u""},
      {{u"serve", u"--listen", u"0.0.0.0:8470", u"--token-file", u"C:\\t.txt"}, u"0.0.0.0:8470", u"C:\\t.txt"},
      {{u"serve", u"--token-file", u"t.txt"}, u"", u"t.txt"},
  };
  for (const auto& c : accepted) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    ASSERT_TRUE(parsed.ok) << std::string(parsed.error.begin(), parsed.error.end());
    EXPECT_EQ(parsed.line.command, Command::Serve);
    EXPECT_EQ(parsed.line.listen, c.listen);
    EXPECT_EQ(parsed.line.tokenFile, c.tokenFile);
  }
  const std::vector<Text> refused[] = {
      {u"serve", u"--listen", u"0.0.0.0:8470"},
      {u"serve", u"--listen", u"localhost:8470"},
      {u"serve", u"--listen", u"127.0.0.1:99999"},
      {u"serve", u"--listen"},
      {u"serve", u"--listen", u"127.0.0.1:1", u"--listen", u"127.0.0.1:2"},
      {u"serve", u"--token-file", u""},
      {u"serve", u"--port", u"80"},
      {u"serve", u"extra"},
      {u"serve", u"--new-token"},
      {u"serve", u"--new-token", u""},
      {u"serve", u"--new-token", u"t.txt", u"--listen", u"127.0.0.1:9000"},
      {u"serve", u"--token-file", u"t.txt", u"--new-token", u"n.txt"},
  };
  for (const auto& args : refused) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.ok) << std::string(args.back().begin(), args.back().end());
    EXPECT_FALSE(parsed.error.empty());
  }
}

// The path lands in newTokenFile and tokenFile stays empty, so the two uses can be told apart by
// which field is filled.
TEST(ServeCommandLine, NewTokenTakesItsFileAlone) {
  const ParsedCommandLine parsed = ParseCommandLine({u"serve", u"--new-token", u"C:\\line\\token.txt"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.line.command, Command::Serve);
  EXPECT_EQ(parsed.line.newTokenFile, u"C:\\line\\token.txt");
  EXPECT_EQ(parsed.line.tokenFile, u"");
}

}  // namespace
}  // namespace tesvar::cmd
