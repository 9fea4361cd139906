#include "dashboard/request_check.h"

#include <chrono>
#include <optional>

#include "common/utf8_text.h"
#include "dashboard/chart_script.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/host_header.h"
#include "common/utc_time.h"

namespace tesvar::dashboard {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded; nothing for a broken escape or text that is not UTF-8.
std::optional<std::string> Decode(std::string_view part) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '+') {
      out += ' ';
    } else if (part[i] == '%') {
      // Both digits must exist: "%41" has 2 >= 3 false and gives 4 * 16 + 1 = 65, 'A', while "%4"
      // has 2 >= 2 and is refused before reading past its end.
      if (i + 2 >= part.size()) return std::nullopt;
      const int high = HexValue(part[i + 1]);
      const int low = HexValue(part[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += part[i];
    }
  }
  // Checked on the decoded text, since escapes can produce any byte; malformed bytes do not come
  // back unchanged from the round trip.
  if (ToUtf8(FromUtf8(out)) != out) return std::nullopt;
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The first pair of that name wins, and its value is returned undecoded, unlike the query's. A
// piece without '=' is skipped.
std::optional<std::string> CookieValue(std::string_view cookies, std::string_view name) {
  while (!cookies.empty()) {
    const size_t end = cookies.find(';');
    const std::string_view pair = Trim(cookies.substr(0, end));
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    if (end == std::string_view::npos) break;
    cookies.remove_prefix(end + 1);
  }
  return std::nullopt;
}

struct Query {
  bool ok = true;
  std::optional<std::string> token;
  std::optional<std::string> day;
  std::optional<std::string> from;
  std::optional<std::string> to;
};

Query Refused() {
  Query q;
  q.ok = false;
  return q;
}

Query ParseQuery(std::string_view query) {
  Query q;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const size_t eq = pair.find('=');
    const std::optional<std::string> name = Decode(pair.substr(0, eq));
    const std::optional<std::string> value =
        eq == std::string_view::npos ? std::nullopt : Decode(pair.substr(eq + 1));
    if (!name || !value) return Refused();
    if (*name == "token" && !q.token) {
      q.token = value;
    } else if (*name == "day" && !q.day && IsDayText(*value)) {
      q.day = value;
    } else if (*name == "from" && !q.from && IsDayText(*value)) {
      q.from = value;
    } else if (*name == "to" && !q.to && IsDayText(*value)) {
      q.to = value;
    } else {
      return Refused();
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return q;
}

std::chrono::sys_days DayOfText(const std::string& day) {
  using namespace std::chrono;
  const auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n && i < day.size(); ++i) v = v * 10 + (day[i] - '0');
    return v;
  };
  return sys_days{year{number(0, 4)} / month{static_cast<unsigned>(number(5, 2))} /
                  static_cast<unsigned>(number(8, 2))};
}

}  // namespace

bool ReportTooWide(const std::string& fromDay, const std::string& toDay, uint32_t maxDays) {
  if (maxDays == 0) return false;
  return (DayOfText(toDay) - DayOfText(fromDay)).count() + 1 > static_cast<int64_t>(maxDays);
}

bool SameToken(std::string_view given, std::string_view token) {
  // A length mismatch is noted, not returned, so the loop always runs the expected token's length.
  // Without this flag, a longer text that begins with the token would match.
  unsigned difference = given.size() == token.size() ? 0u : 1u;
  for (size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(token[i]) ^ static_cast<unsigned char>(i < given.size() ? given[i] : 0);
  }
  return difference == 0;
}

CheckedRequest CheckRequest(std::string_view method, std::string_view target, std::string_view host,
                            std::string_view authorization, std::string_view cookie, const Access& access) {
  const std::string& token = access.token;
  CheckedRequest checked;
  if (token.empty() && !IsOwnHost(host, access.port, access.hostNames)) {
    checked.status = 421;
    return checked;
  }
  const size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const Query query = target.size() > kMaxTargetLength
                          ? Refused()
                          : ParseQuery(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));
  if (!token.empty()) {
    constexpr std::string_view kBearer = "Bearer ";
    const bool byHeader = authorization.substr(0, kBearer.size()) == kBearer &&
                          SameToken(authorization.substr(kBearer.size()), token);
    const std::optional<std::string> fromCookie = CookieValue(cookie, kTokenCookie);
    const bool byCookie = fromCookie && SameToken(*fromCookie, token);
    const bool byQuery = query.ok && query.token && SameToken(*query.token, token);
    if (!byHeader && !byCookie && !byQuery) {
      checked.status = 401;
      return checked;
    }
    checked.tokenInQuery = byQuery;
  }
  if (method != "GET") {
    checked.status = 405;
    return checked;
  }
  if (!query.ok) return checked;
  if (path == "/") {
    checked.resource = Resource::Page;
  } else if (path == kPageScriptPath) {
    checked.resource = Resource::PageScript;
  } else if (path == kChartScriptPath) {
    checked.resource = Resource::ChartScript;
  } else if (path == "/figures") {
    checked.resource = Resource::Figures;
  } else if (path == "/report") {
    checked.resource = Resource::Report;
  } else if (path == "/report.csv") {
    checked.resource = Resource::ReportCsv;
  } else {
    checked.status = 404;
    return checked;
  }
  const bool report = checked.resource == Resource::Report || checked.resource == Resource::ReportCsv;
  if (report ? (query.day || !query.from || (query.to && *query.to < *query.from)) : (query.from || query.to)) {
    return checked;
  }
  if (query.day) checked.day = *query.day;
  if (report) {
    checked.from = *query.from;
    checked.to = query.to.value_or(*query.from);
  }
  checked.status = 200;
  return checked;
}

}  // namespace tesvar::dashboard
