#pragma once
// Whose a session on the line's server is. Every station session carries a
// mark (its application_name) naming the station id and the Windows process
// that opened it, so that a station started again can tell its own earlier
// session, left behind by a process that is gone, from a clone's that lives.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar::records {

struct SessionOwner {
  std::string stationId;  // the installation's id, 32 hexadecimal digits
  uint32_t processId = 0;
  uint64_t processStart = 0;  // the process's creation time, as Windows counts it

  bool operator==(const SessionOwner&) const = default;
};

// "tv <station id> <process id> <start in hexadecimal>": at most 63
// characters for a 32-digit station id, the longest application_name the
// server keeps whole.
std::string SessionMark(const SessionOwner& owner);
// Nothing for any other text, a cut one included.
std::optional<SessionOwner> ParseSessionMark(std::string_view mark);

// The session that holds an identity, as the server shows it.
struct IdentityHolder {
  std::string pid;
  std::string started;  // the server's text of its start, which names it with the pid
  std::string shownStart;  // the same for people, with the server's zone
  std::string clientAddress;  // empty: a local socket, or hidden from this role
  std::string mark;  // its application_name
};

// Whether a process of that id and start runs on this computer.
using ProcessRunning = std::function<bool(uint32_t processId, uint64_t processStart)>;

// Provably this computer's own earlier session, which may be ended: it
// comes from this session's client address, it names this station id, and
// the process it names is this one or runs no more. Anything else (a clone
// elsewhere, a process of this station still running here, a session
// without a mark) is not.
bool IsOwnEarlierSession(const IdentityHolder& holder, std::string_view ownAddress, const SessionOwner& self,
                         const ProcessRunning& running);

}  // namespace tesvar::records
