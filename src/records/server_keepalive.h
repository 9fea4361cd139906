#pragma once
// How soon the line's server notices a station that vanished without a
// goodbye (power cut, pulled cable, a relay that stopped forwarding): the
// TCP keepalives each station session asks of the server. Until then the
// dead session keeps the station's identity, and the station started again
// is refused; the server's own defaults take about two hours.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tesvar::records {

struct ServerKeepalive {
  uint32_t idleSeconds = 30;  // quiet time before the first probe
  uint32_t intervalSeconds = 10;  // between unanswered probes
  uint32_t count = 3;  // unanswered probes that end the session

  // All zero: the server's own settings, as stations always had.
  bool ServerDefaults() const { return idleSeconds == 0 && intervalSeconds == 0 && count == 0; }
  // How long sent data may stay unacknowledged: as long as the probes take.
  uint64_t UserTimeoutMs() const { return uint64_t{intervalSeconds} * count * 1000; }

  bool operator==(const ServerKeepalive&) const = default;
};

// Setting.ini [Production] ServerKeepalive: "IDLE,INTERVAL,COUNT" (seconds,
// seconds, probes; spaces allowed), each 1 to kMostKeepaliveValue, or "0"
// for the server's own settings. Anything else is nothing: the caller keeps
// the default.
inline constexpr uint32_t kMostKeepaliveValue = 3600;
std::optional<ServerKeepalive> ParseServerKeepalive(std::string_view text);

}  // namespace tesvar::records
