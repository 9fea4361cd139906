/*
 * Keeps a mutex-guarded list of server sessions without duplicates, where a session lacking a pid
 * is dropped.
 */
#include "records/given_up_sessions.h"

#include <algorithm>

namespace tesvar::records {

void GivenUpSessions::Add(ServerSession session) {
  if (session.pid.empty()) return;
  const std::lock_guard lock(mutex_);
  if (std::find(sessions_.begin(), sessions_.end(), session) == sessions_.end()) sessions_.push_back(std::move(session));
}

// Returns a copy, so the caller can work through it without holding the lock; sessions added
// meanwhile survive Ended, which removes only those passed to it.
std::vector<ServerSession> GivenUpSessions::Pending() const {
  const std::lock_guard lock(mutex_);
  return sessions_;
}

void GivenUpSessions::Ended(const std::vector<ServerSession>& sessions) {
  const std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const ServerSession& s) {
    return std::find(sessions.begin(), sessions.end(), s) != sessions.end();
  });
}

}  // namespace tesvar::records
