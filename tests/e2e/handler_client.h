#pragma once
// A controlling client of TesvarCmd handler over TCP, as a handler's
// program talks to it: a line out, lines back.
#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesvar::e2e {

class HandlerClient {
 public:
  HandlerClient();
  ~HandlerClient();
  HandlerClient(const HandlerClient&) = delete;
  HandlerClient& operator=(const HandlerClient&) = delete;

  // Tries until the port takes the connection or `within` has passed.
  bool Connect(uint16_t port, std::chrono::milliseconds within);
  // The bytes as they are, and a line with LF.
  bool SendBytes(const std::string& bytes);
  bool Send(const std::string& line) { return SendBytes(line + "\n"); }
  // The next line without its end; nothing when none came within `wait` or
  // the station closed the connection (Closed() then says so).
  std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
  // Sends `line` and reads up to the line that starts with `last`.
  std::vector<std::string> Ask(const std::string& line, const std::string& last,
                               std::chrono::milliseconds wait = std::chrono::seconds(60));
  bool Closed() const { return closed_; }
  void Close();

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::string pending_;
  bool closed_ = false;
};

}  // namespace tesvar::e2e
