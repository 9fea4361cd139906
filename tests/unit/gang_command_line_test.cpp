/*
 * Checks how typed arguments become a parsed line for the gang, gang-site and handler commands,
 * and how ChooseSites then turns writer names into positions in the list of attached writers. Most
 * tests walk a table, one call per row. Refusals are matched by a fragment of the error text, so
 * the words around it may change but the fragment may not.
 */
#include <gtest/gtest.h>

#include "cmd/command_line.h"
#include "gang/site_choice.h"

namespace tesvar {
namespace {

// For failure output only: each UTF-16 unit is cut to one char, which keeps ASCII and garbles the
// rest.
std::string Narrow(const Text& text) { return std::string(text.begin(), text.end()); }

TEST(GangCommandLine, LotsAndWriters) {
  const struct {
    std::vector<Text> args;
    std::vector<Text> writers;
    // Needed beside count, which is 1 by default: the number alone cannot tell a typed --count 1
    // from none. A total of 0 means that no total was given, and an empty writers list stands for
    // all of them, typed or not.
    bool countGiven;
    uint32_t count, total;
    bool stopOnFailure;
  } cases[] = {
      {{u"gang"}, {}, false, 1, 0, false},
      {{u"gang", u"--writers", u"all", u"--total=100"}, {}, false, 1, 100, false},
      {{u"gang", u"--writers=Writer A,0000BEEF", u"--count", u"5", u"--stop-on-failure"},
       {u"Writer A", u"0000BEEF"}, true, 5, 0, true},
  };
  for (const auto& c : cases) {
    const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine(c.args);
    ASSERT_TRUE(parsed.ok) << Narrow(parsed.error);
    EXPECT_EQ(parsed.line.command, cmd::Command::Gang);
    EXPECT_EQ(parsed.line.writers, c.writers);
    EXPECT_EQ(parsed.line.countGiven, c.countGiven);
    EXPECT_EQ(parsed.line.count, c.count);
    EXPECT_EQ(parsed.line.total, c.total);
    EXPECT_EQ(parsed.line.stopOnFailure, c.stopOnFailure);
  }
}

TEST(GangCommandLine, ResumeSiteTakesTheIdentitysLastEightDigits) {
  // Both spellings of the option, and both lengths: eight digits are raised to upper case, and of
  // a full 40-digit identity only the last eight are kept.
  for (const std::vector<Text>& args : {std::vector<Text>{u"gang", u"--resume-site", u"0000beef"},
                                        std::vector<Text>{u"gang", u"--resume-site=0123456789ABCDEF0123456789ABCDEF0000BEEF"}}) {
    const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine(args);
    ASSERT_TRUE(parsed.ok) << Narrow(parsed.error);
    EXPECT_EQ(parsed.line.resumeSite, u"0000BEEF");
  }
}

TEST(GangCommandLine, HelpExplainsSitesLotsAndExitCodes) {
  const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine({u"gang", u"--help"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.line.command, cmd::Command::Help);
  const Text help = cmd::HelpText();
  for (const char16_t* part : {u"TesvarCmd gang", u"site", u"--total N: a lot of exactly", u"--count N: every site",
                               u"7  gang: a site was lost", u"130"}) {
    EXPECT_NE(help.find(part), Text::npos) << Narrow(part);
  }
  // Help is taken right after the command, but not behind another option.
  EXPECT_FALSE(cmd::ParseCommandLine({u"gang", u"--total", u"3", u"--help"}).ok);
}

TEST(GangCommandLine, RefusedLinesSayWhy) {
  // Each row breaks one rule. A repeated option is refused even with the same value, "all" cannot
  // be mixed with names, and a resume site needs eight hexadecimal digits: 0000BEE is one short
  // and 0000BEEG ends in a letter outside the range. Options of another command are refused with a
  // pointer to the command they belong to.
  const struct {
    std::vector<Text> args;
    const char16_t* because;
  } cases[] = {
      {{u"gang", u"--count", u"2", u"--total", u"8"}, u"exclude each other"},
      {{u"gang", u"--total", u"0"}, u"--total must be"},
      {{u"gang", u"--total", u"-4"}, u"--total must be"},
      {{u"gang", u"--total"}, u"--total needs"},
      {{u"gang", u"--total", u"3", u"--total", u"3"}, u"twice"},
      {{u"gang", u"--writers", u"A,,B"}, u"separated by commas"},
      {{u"gang", u"--writers", u"all,A"}, u"separated by commas"},
      {{u"gang", u"--writer", u"A"}, u"program command"},
      {{u"program", u"--total", u"3"}, u"gang command"},
      {{u"program", u"--stop-on-failure"}, u"gang command"},
      {{u"gang-site"}, u"needs --writer"},
      {{u"gang", u"--resume-site", u"0000BEE"}, u"the last 8"},
      {{u"gang", u"--resume-site", u"0000BEEG"}, u"the last 8"},
      {{u"gang", u"--resume-site"}, u"the last 8"},
      {{u"gang", u"--resume-site", u"0000BEEF", u"--total", u"3"}, u"takes no other option"},
      {{u"gang", u"--json", u"--resume-site=0000BEEF"}, u"takes no other option"},
      {{u"program", u"--resume-site", u"0000BEEF"}, u"gang command"},
  };
  for (const auto& c : cases) {
    const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine(c.args);
    EXPECT_FALSE(parsed.ok) << Narrow(c.because);
    EXPECT_NE(parsed.error.find(c.because), Text::npos) << Narrow(parsed.error);
  }
}

// The handler is a gang under the gang's rules, with a port of its own.
TEST(GangCommandLine, HandlerIsAGangWithAPort) {
  const struct {
    std::vector<Text> args;
    Text listen, tokenFile;
    uint32_t total;
  } taken[] = {
      {{u"handler"}, u"", u"", 0},
      {{u"handler", u"--writers", u"G1,G2", u"--total=8", u"--listen", u"127.0.0.1:9000"}, u"127.0.0.1:9000", u"", 8},
      {{u"handler", u"--listen=0.0.0.0:8475", u"--token-file", u"port.token"}, u"0.0.0.0:8475", u"port.token", 0},
  };
  for (const auto& c : taken) {
    const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine(c.args);
    ASSERT_TRUE(parsed.ok) << Narrow(parsed.error);
    // There is no command value for the handler: it parses as Gang, and only the handler flag
    // tells the two apart.
    EXPECT_EQ(parsed.line.command, cmd::Command::Gang);
    EXPECT_TRUE(parsed.line.handler);
    EXPECT_EQ(parsed.line.listen, c.listen);
    EXPECT_EQ(parsed.line.tokenFile, c.tokenFile);
    EXPECT_EQ(parsed.line.total, c.total);
  }
  EXPECT_FALSE(cmd::ParseCommandLine({u"gang"}).line.handler);
  for (const std::vector<Text>& args : {
           std::vector<Text>{u"handler", u"--listen", u"0.0.0.0:8475"},
           std::vector<Text>{u"handler", u"--listen", u"localhost:8475"},
           std::vector<Text>{u"handler", u"--listen", u"127.0.0.1:0"},
           std::vector<Text>{u"handler", u"--listen", u"127.0.0.1:1", u"--listen", u"127.0.0.1:2"},
           std::vector<Text>{u"handler", u"--token-file"},
           std::vector<Text>{u"handler", u"--resume-site", u"0000BEEF"},
           std::vector<Text>{u"handler", u"--count", u"3"},
           std::vector<Text>{u"gang", u"--listen", u"127.0.0.1:8475"},
       }) {
    const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine(args);
    EXPECT_FALSE(parsed.ok) << Narrow(args.back());
    EXPECT_FALSE(parsed.error.empty());
  }
  EXPECT_NE(cmd::HelpText().find(u"TesvarCmd handler"), Text::npos);
}

TEST(GangSiteChoice, NamesIdentitiesAndTheirFaults) {
  // The first two share a name and differ only in the last digits of their identities, so the name
  // cannot pick one of them.
  const std::vector<gang::AttachedWriter> attached = {
      {u"QN-Writer", "0123456789ABCDEF0123456789ABCDEF0000BEEF", u""},
      {u"QN-Writer", "0123456789ABCDEF0123456789ABCDEF0000CAFE", u""},
      {u"Bench 3", "FEDCBA9876543210FEDCBA9876543210DEADBEEF", u""},
  };
  const struct {
    std::vector<Text> named;
    // Positions in attached, in the order named and not in the order attached: "bench 3" and
    // "0000cafe" give 2, 1. Case does not matter, and naming nobody chooses every writer. An
    // identity counts in full or by its last eight digits, so BEEF finds nothing, while "Bench 3"
    // with DEADBEEF is one writer named twice.
    std::vector<size_t> chosen;  // empty: refused
    const char16_t* because;
  } cases[] = {
      {{}, {0, 1, 2}, u""},
      {{u"bench 3", u"0000cafe"}, {2, 1}, u""},
      {{u"0123456789ABCDEF0123456789ABCDEF0000BEEF"}, {0}, u""},
      {{u"Nobody"}, {}, u"no attached writer"},
      {{u"BEEF"}, {}, u"no attached writer"},
      {{u"QN-Writer"}, {}, u"more than one"},
      {{u"Bench 3", u"DEADBEEF"}, {}, u"named twice"},
  };
  for (const auto& c : cases) {
    const gang::SiteChoice choice = gang::ChooseSites(attached, c.named);
    EXPECT_EQ(choice.ok, !c.chosen.empty()) << Narrow(choice.error);
    EXPECT_EQ(choice.writers, c.chosen);
    EXPECT_NE(choice.error.find(c.because), Text::npos) << Narrow(choice.error);
  }
}

}  // namespace
}  // namespace tesvar
