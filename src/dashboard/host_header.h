#pragma once
// The names the dashboard answers to without a token. A page of another
// site whose name is made to point at 127.0.0.1 (DNS rebinding) still sends
// its own name as Host, so only this computer's names are answered.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::dashboard {

// `host` is the request's Host header: 127.0.0.1, localhost, [::1] or one of
// `moreNames` (compared without regard to case), with this server's port;
// the port may be left out only when it is 80.
bool IsOwnHost(std::string_view host, uint16_t port, std::span<const std::string> moreNames);

// The names of [Production] DashboardHosts, separated by commas or blanks.
std::vector<std::string> ParseHostNames(std::string_view setting);

}  // namespace tesvar::dashboard
