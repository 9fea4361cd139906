#pragma once
// The server sessions of calls a station gave up, kept apart from any one
// store: the core drops a store after a failure, and the next store it
// opens must still end them, since one of them may hold the station's
// identity until the server notices the dead connection, hours later.
#include <mutex>
#include <string>
#include <vector>

namespace tesvar::records {

// One session on the server, as the server names it: a later session may
// get the same process number, never the same start as well.
struct ServerSession {
  std::string pid;
  std::string started;

  bool operator==(const ServerSession&) const = default;
};

// Shared by every store one opener opens, from their call threads too.
class GivenUpSessions {
 public:
  void Add(ServerSession session);
  // What the next connection should end.
  std::vector<ServerSession> Pending() const;
  // Those a connection ended (or found gone) leave the list.
  void Ended(const std::vector<ServerSession>& sessions);

 private:
  mutable std::mutex mutex_;
  std::vector<ServerSession> sessions_;
};

}  // namespace tesvar::records
