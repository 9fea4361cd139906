#pragma once
// What the dashboard's server answers a request, decided before anything
// reads the store: the token first (without it, 401 and nothing else), or
// without a token the Host (only this computer's names, else 421), then GET
// only, then the path and a query of known names with checked values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::dashboard {

inline constexpr size_t kMaxTargetLength = 512;
inline constexpr char kTokenCookie[] = "tesvar_token";

// The lot report comes as HTML, and its chips as CSV for a lot too large to
// list them in the report.
enum class Resource { Page, PageScript, ChartScript, Figures, Report, ReportCsv };

struct CheckedRequest {
  int status = 400;  // 200, or the refusal: 400, 401, 404, 405, 421
  Resource resource = Resource::Page;
  std::string day;   // "YYYY-MM-DD" when the query names the day to show
  std::string from;  // the report's local days: from is needed, to is from when not given
  std::string to;
  bool tokenInQuery = false;  // the page sets the cookie, so the script's requests carry it
};

struct Access {
  // Empty: no token is needed (the server listens on this computer), and the
  // Host must be one of this computer's names.
  std::string token;
  uint16_t port = 0;                   // the server's, as a Host names it
  std::vector<std::string> hostNames;  // more names than 127.0.0.1, localhost and [::1]
};

CheckedRequest CheckRequest(std::string_view method, std::string_view target, std::string_view host,
                            std::string_view authorization, std::string_view cookie, const Access& access);

// Whether the report's local days `fromDay` to `toDay` (checked days, from
// not after to) span more than `maxDays`; 0 sets no limit.
bool ReportTooWide(const std::string& fromDay, const std::string& toDay, uint32_t maxDays);

// Compares every character, whatever the first difference.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace tesvar::dashboard
