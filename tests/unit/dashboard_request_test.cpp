/*
 * Checks how the dashboard server judges a request before answering it, and how its settings are
 * read. CheckRequest gets the method, target, Host, Authorization and Cookie texts with an Access
 * of token, port and further host names, and returns a status with the values it read. With a
 * token set, the token decides first and any Host will do; without one, the Host decides first.
 * The later tests cover host names, listen addresses and token files, from which such settings
 * come.
 */
#include <gtest/gtest.h>

#include "dashboard/host_header.h"
#include "dashboard/request_check.h"
#include "dashboard/serve_options.h"

namespace tesvar::dashboard {
namespace {

const std::string kToken = "k3y-Of_Twenty.chars";
constexpr char kOwnHost[] = "127.0.0.1:8470";

// The shipped server on this computer: no token, its default port.
const Access kLocal{"", kDefaultListenPort, {}};

// A missing or wrong token gives 401 before path, method or query are judged. POST /figures is 401
// without the token and 405 with it, and an unknown path is 401 or 404 in the same way, so the
// answer does not tell a stranger which paths exist.
TEST(DashboardRequest, WithoutTheTokenOnlyA401) {
  struct Case {
    const char* method;
    const char* target;
    const char* authorization;
    const char* cookie;
    int status;
  };
  // The near misses count: one character short, one too many, and the right token under the scheme
  // Basic are all refused.
  const Case cases[] = {
      {"GET", "/", "", "", 401},
      {"GET", "/figures", "Bearer wrong-token-of-twenty", "", 401},
      {"GET", "/figures", "Bearer k3y-Of_Twenty.char", "", 401},
      {"GET", "/figures", "Bearer k3y-Of_Twenty.charsX", "", 401},
      {"GET", "/figures", "Basic k3y-Of_Twenty.chars", "", 401},
      {"GET", "/figures?token=nope", "", "tesvar_token=nope", 401},
      {"POST", "/figures", "", "", 401},
      {"GET", "/nothing-here", "", "", 401},
      {"GET", "/figures?day=2024-05-01';DROP TABLE records;--", "", "", 401},
      {"GET", "/figures", "Bearer k3y-Of_Twenty.chars", "", 200},
      {"GET", "/figures", "", "other=1; tesvar_token=k3y-Of_Twenty.chars", 200},
      {"GET", "/?token=k3y-Of_Twenty.chars", "", "", 200},
      {"POST", "/figures", "Bearer k3y-Of_Twenty.chars", "", 405},
      {"GET", "/admin", "Bearer k3y-Of_Twenty.chars", "", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // A line's dashboard on another address is reached by any name: the token guards it.
    for (const char* host : {kOwnHost, "line-dashboard:9000", ""}) {
      EXPECT_EQ(CheckRequest(c.method, c.target, host, c.authorization, c.cookie, {kToken, 8470, {}}).status,
                c.status)
          << host;
    }
  }
  // The flag tells a token that came in the address from one sent in a header, though both
  // requests get 200.
  EXPECT_TRUE(CheckRequest("GET", "/?token=k3y-Of_Twenty.chars", kOwnHost, "", "", {kToken, 8470, {}}).tokenInQuery);
  EXPECT_FALSE(CheckRequest("GET", "/", kOwnHost, "Bearer k3y-Of_Twenty.chars", "", {kToken, 8470, {}}).tokenInQuery);
}

// A query passes only if each name is known to that path, stands once and has a good value.
// 2024-02-30 has the right form but is no day of the calendar, and %4 is an escape cut short. An
// overlong value is refused even for token.
TEST(DashboardRequest, QueriesOfUnknownNamesOrBadValuesAre400) {
  const std::string longValue(600, 'a');
  struct Case {
    std::string target;
    int status;
    const char* day;
  };
  const Case cases[] = {
      {"/", 200, ""},
      {"/figures", 200, ""},
      {"/figures?day=2024-05-01", 200, "2024-05-01"},
      {"/figures?day=2024-02-30", 400, ""},
      {"/figures?day=2024-05-01'%20OR%20'1'='1", 400, ""},
      {"/figures?day=1;DELETE%20FROM%20records", 400, ""},
      {"/figures?station=\"x\"", 400, ""},
      {"/figures?day=2024-05-01&day=2024-05-02", 400, ""},
      {"/figures?day", 400, ""},
      {"/figures?day=%E4%B8", 400, ""},
      {"/figures?day=%ff%fe", 400, ""},
      {"/figures?day=%zz", 400, ""},
      {"/figures?day=%4", 400, ""},
      {"/figures?day=" + longValue, 400, ""},
      {"/?token=" + longValue, 400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const CheckedRequest checked = CheckRequest("GET", c.target, kOwnHost, "", "", kLocal);
    EXPECT_EQ(checked.status, c.status);
    // The day is filled in only when the request passes; a refused one leaves it empty.
    EXPECT_EQ(checked.day, c.day);
  }
}

// from is required and to defaults to it, so from=2024-05-01 alone is a report of one day. A to
// before from is refused. The two kinds of query do not mix: /report takes no day and /figures
// takes no from.
TEST(DashboardRequest, TheLotReportNeedsItsDaysInOrder) {
  struct Case {
    std::string target;
    int status;
    Resource resource;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"/report?from=2024-05-01", 200, Resource::Report, "2024-05-01", "2024-05-01"},
      {"/report.csv?from=2024-05-01&to=2024-05-03", 200, Resource::ReportCsv, "2024-05-01", "2024-05-03"},
      {"/report", 400, Resource::Report, "", ""},
      {"/report?to=2024-05-01", 400, Resource::Report, "", ""},
      {"/report?from=2024-05-02&to=2024-05-01", 400, Resource::Report, "", ""},
      {"/report?from=2024-05-01&day=2024-05-01", 400, Resource::Report, "", ""},
      {"/report?from=2024-05-01'%20OR%20'1'='1", 400, Resource::Page, "", ""},
      {"/report?from=2024-05-01&from=2024-05-02", 400, Resource::Page, "", ""},
      {"/figures?from=2024-05-01", 400, Resource::Figures, "", ""},
      {"/chart.js", 200, Resource::ChartScript, "", ""},
      {"/dashboard.js", 200, Resource::PageScript, "", ""},
      {"/chart.js?from=2024-05-01", 400, Resource::ChartScript, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const CheckedRequest checked = CheckRequest("GET", c.target, kOwnHost, "", "", kLocal);
    EXPECT_EQ(checked.status, c.status);
    // The resource is compared only for accepted requests, so the value in the 400 rows is not
    // checked.
    if (c.status == 200) EXPECT_EQ(checked.resource, c.resource);
    EXPECT_EQ(checked.from, c.from);
    EXPECT_EQ(checked.to, c.to);
  }
}

// A page of another site whose name was made to point at 127.0.0.1 sends
// its own name: without a token, only this computer's names are answered.
TEST(DashboardRequest, WithoutATokenOnlyThisComputersNamesAreAnswered) {
  const std::string longHost(10000, 'a');
  // The Host must be a known name followed by the exact text of the port. Letter case is ignored,
  // but 08470, a trailing dot, a leading blank or a user part is refused, and so is a longer name
  // that merely starts with localhost or 127.0.0.1.
  const std::pair<std::string, int> cases[] = {
      {"127.0.0.1:8470", 200},
      {"localhost:8470", 200},
      {"LocalHost:8470", 200},
      {"[::1]:8470", 200},
      {"line1.factory.example:8470", 200},
      {"rebind.example:8470", 421},
      {"rebind.example", 421},
      {"127.0.0.1", 421},
      {"127.0.0.1:80", 421},
      {"127.0.0.1:08470", 421},
      {"127.0.0.1:8470:8470", 421},
      {"localhost.:8470", 421},
      {"localhost.rebind.example:8470", 421},
      {"127.0.0.1.rebind.example:8470", 421},
      {"[::1]", 421},
      {"[::2]:8470", 421},
      {":8470", 421},
      {"", 421},
      {" localhost:8470", 421},
      {"user@localhost:8470", 421},
      {longHost, 421},
      {longHost + ":8470", 421},
  };
  // The extra name is answered besides the computer's own names and needs the port in the same
  // way.
  const Access access{"", 8470, {"line1.factory.example"}};
  for (const auto& [host, status] : cases) {
    SCOPED_TRACE(host.substr(0, 40));
    EXPECT_EQ(CheckRequest("GET", "/figures", host, "", "", access).status, status);
    // Refused before anything else is looked at.
    if (status != 200) EXPECT_EQ(CheckRequest("POST", "/nothing?x=1", host, "", "", access).status, status);
  }
  // The name alone when the server listens on the port a browser leaves out.
  EXPECT_EQ(CheckRequest("GET", "/", "localhost", "", "", {"", 80, {}}).status, 200);
  // The default port written out is accepted as well, and leaving it out does not let a foreign
  // name in.
  EXPECT_EQ(CheckRequest("GET", "/", "localhost:80", "", "", {"", 80, {}}).status, 200);
  EXPECT_EQ(CheckRequest("GET", "/", "rebind.example", "", "", {"", 80, {}}).status, 421);
}

TEST(DashboardRequest, MoreHostNamesFromTheSetting) {
  // Commas, blanks and tabs all separate names, and several in a row leave no empty name in the
  // list.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {" , ", {}},
      {"line1", {"line1"}},
      {"line1, dash.factory.example\tline2,,", {"line1", "dash.factory.example", "line2"}},
  };
  for (const auto& [setting, names] : cases) EXPECT_EQ(ParseHostNames(setting), names) << setting;
}

// Only four plain decimal numbers and a port from 1 to 65535 are taken. Host names, leading zeros,
// signs and a missing port are refused, not corrected.
TEST(DashboardServeOptions, ListenAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:8470", true}, {"0.0.0.0:80", true}, {"192.168.10.5:65535", true},
      {"127.0.0.1", false},     {"127.0.0.1:0", false}, {"127.0.0.1:65536", false},
      {"256.0.0.1:80", false},  {"1.2.3:80", false},    {"1.2.3.4.5:80", false},
      {"localhost:80", false},  {"01.2.3.4:80", false}, {"1.2.3.4:+80", false},
      {":80", false},           {"1.2.3.4:", false},
  };
  for (const auto& [text, ok] : cases) {
    ListenAddress address;
    EXPECT_EQ(ParseListenAddress(text, address), ok) << text;
  }
  ListenAddress address;
  ASSERT_TRUE(ParseListenAddress("10.1.2.3:9000", address));
  EXPECT_EQ(address.host, "10.1.2.3");
  EXPECT_EQ(address.port, 9000);
  EXPECT_FALSE(IsLoopback(address));
  // An address that nobody has set is a loopback one.
  EXPECT_TRUE(IsLoopback(ListenAddress{}));
}

TEST(DashboardServeOptions, TokenFiles) {
  struct Case {
    std::string bytes;
    TokenStatus status;
    const char* token;
  };
  // Only the first line counts, without byte order mark or trailing blanks, and it needs at least
  // 16 characters. A repeated pattern is Weak even if it stops midway, as ab12...ab1 does; one
  // more letter makes abcdefghabcdefghi pass. The second literal is split because \xBF would
  // otherwise take the letters after it as hex digits.
  const Case cases[] = {
      {"abcdefghijklmnop", TokenStatus::Ok, "abcdefghijklmnop"},
      {"\xEF\xBB\xBF" "abcdefghijklmnop \r\nsecond line", TokenStatus::Ok, "abcdefghijklmnop"},
      {"", TokenStatus::Empty, ""},
      {"\r\n", TokenStatus::Empty, ""},
      {"abcdefghijklmno", TokenStatus::TooShort, ""},
      {"abcdefgh;jklmnopq", TokenStatus::BadCharacter, ""},
      {"abcdefgh ijklmnopq", TokenStatus::BadCharacter, ""},
      {"aaaaaaaaaaaaaaaa", TokenStatus::Weak, ""},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", TokenStatus::Weak, ""},
      {"0000000000000001", TokenStatus::Weak, ""},
      {"abcabcabcabcabcabc", TokenStatus::Weak, ""},
      {"abcdefghabcdefgh", TokenStatus::Weak, ""},
      {"ab12ab12ab12ab12ab1", TokenStatus::Weak, ""},
      {"Line-7_dashboard.token", TokenStatus::Ok, "Line-7_dashboard.token"},
      {"abcdefghabcdefghi", TokenStatus::Ok, "abcdefghabcdefghi"},
  };
  for (const Case& c : cases) {
    std::string token;
    EXPECT_EQ(ReadToken(c.bytes, token), c.status) << c.bytes;
    // The token is handed out only with Ok; the other rows leave it empty.
    EXPECT_EQ(token, c.token);
  }
}

TEST(DashboardServeOptions, NewTokensAreBase64urlThatTheTokenFileTakes) {
  // FB FF BF splits into the six-bit values 62, 63, 62 and 63, the two places where base64url
  // differs from plain base64. Four bytes give six characters, without the == padding.
  EXPECT_EQ(TokenText(std::vector<uint8_t>{}), "");
  EXPECT_EQ(TokenText(std::vector<uint8_t>{0xFB, 0xFF, 0xBF}), "-_-_");
  EXPECT_EQ(TokenText(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg");
  std::vector<uint8_t> bytes(kNewTokenBytes);
  // Gives varied bytes that are the same on each run. Bytes of zero would encode to a row of A,
  // which ReadToken refuses as Weak.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  const std::string text = TokenText(bytes);
  EXPECT_EQ(text.size(), 43u);  // 256 bits, six to a character
  std::string token;
  EXPECT_EQ(ReadToken(text + "\r\n", token), TokenStatus::Ok);
  EXPECT_EQ(token, text);
}

}  // namespace
}  // namespace tesvar::dashboard
