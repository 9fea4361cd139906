/*
 * Decides whether a Host header names this computer, by splitting off the port, checking it and
 * comparing the name with the fixed names and the configured ones. ParseHostNames makes a list
 * from a setting and keeps names as written, since SameName ignores ASCII case.
 */
#include "dashboard/host_header.h"

#include <string>

namespace tesvar::dashboard {

namespace {

constexpr std::string_view kOwnNames[] = {"127.0.0.1", "localhost", "[::1]"};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsOwnHost(std::string_view host, uint16_t port, std::span<const std::string> moreNames) {
  // The port follows the last colon after the name; an IPv6 name's own
  // colons are inside its brackets.
  const size_t colon = host.rfind(':');
  // A bracket after the last colon means the colon belongs to the address: [::1] has no port,
  // [::1]:8080 has 8080.
  const bool hasPort = colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos;
  const std::string_view name = hasPort ? host.substr(0, colon) : host;
  if (hasPort ? host.substr(colon + 1) != std::to_string(port) : port != 80) return false;
  if (name.empty()) return false;
  for (std::string_view own : kOwnNames) {
    if (SameName(name, own)) return true;
  }
  for (const std::string& more : moreNames) {
    if (SameName(name, more)) return true;
  }
  return false;
}

// Runs of separators count as one, so "a,, b" gives a and b, and a setting of separators alone
// gives an empty list.
std::vector<std::string> ParseHostNames(std::string_view setting) {
  std::vector<std::string> names;
  while (!setting.empty()) {
    const size_t start = setting.find_first_not_of(", \t");
    if (start == std::string_view::npos) break;
    setting.remove_prefix(start);
    const size_t end = setting.find_first_of(", \t");
    names.emplace_back(setting.substr(0, end));
    if (end == std::string_view::npos) break;
    setting.remove_prefix(end);
  }
  return names;
}

}  // namespace tesvar::dashboard
