#pragma once
// A plain HTTP GET on 127.0.0.1 for the benchmarks that time the
// dashboard's answers, with nothing of the station in between.
#include <cstdint>
#include <string>

namespace tesvar::bench {

struct HttpAnswer {
  bool answered = false;
  int status = 0;
  size_t bytes = 0;  // the whole answer, headers included
  double ms = 0;     // from connecting to the server's close
};

// Asks `target` ("/figures") of the server on 127.0.0.1:`port` with
// Connection: close and reads the answer to its end.
HttpAnswer TimedGet(uint16_t port, const std::string& target);

// Whether something accepts connections on 127.0.0.1:`port`.
bool Listening(uint16_t port);

// A port no one listens on now.
uint16_t FreePort();

}  // namespace tesvar::bench
