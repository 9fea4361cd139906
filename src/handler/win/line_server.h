#pragma once
// The automated handler's TCP port (Boost.Asio) on a thread of its own: one
// client at a time, whose bytes reach the station's thread as events, and a
// second one told `busyLine` and closed. Replies a client does not read pile
// up only to a limit, past which its connection is closed: the station
// never waits for a client. Nothing of Boost shows outside this pair of files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tesvar::handler {

struct ServerEvent {
  enum class Kind { Connected, Bytes, Closed };
  Kind kind = Kind::Bytes;
  uint64_t connection = 0;
  std::string bytes;
};

class LineServer {
 public:
  LineServer();
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Binds the address alone (no other program may share the port); false
  // with the system's reason when it cannot.
  bool Listen(const std::string& host, uint16_t port, std::string& error);
  // Serves on its own thread; `wake` runs there after each event.
  void Start(std::function<void()> wake, std::string busyLine);
  // The events since the last call, in order.
  std::vector<ServerEvent> Take();
  // From the station's thread; a connection that has ended takes nothing.
  void Send(uint64_t connection, const std::string& line);
  void CloseAfterSending(uint64_t connection);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tesvar::handler
