/*
 * Exchanges text lines with a station on the loopback address over one blocking TCP socket.
 * Connect starts each connection with an empty buffer, Ask sends a line and collects replies
 * through ReadLine, and ReadLine cuts lines out of the bytes received so far. The buffer is needed
 * because TCP keeps no line boundaries: one receive may bring half a line or several.
 */
#include "handler_client.h"

#include <ws2tcpip.h>

#include <thread>

namespace tesvar::e2e {

using Clock = std::chrono::steady_clock;

HandlerClient::HandlerClient() {
  // Winsock counts these calls, so several clients can exist at once as long as each destructor
  // makes its matching WSACleanup.
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

HandlerClient::~HandlerClient() {
  Close();
  WSACleanup();
}

bool HandlerClient::Connect(uint16_t port, std::chrono::milliseconds within) {
  Close();
  closed_ = false;
  pending_.clear();
  const auto until = Clock::now() + within;
  for (;;) {
    // Each attempt gets a new socket, as one whose connect failed should not be used again. The
    // deadline is checked after the attempt, so even a zero `within` tries once.
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      BOOL noDelay = TRUE;
      setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
      return true;
    }
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool HandlerClient::SendBytes(const std::string& bytes) {
  if (socket_ == INVALID_SOCKET) return false;
  // send may accept only part of the bytes, so the rest is offered again.
  for (size_t sent = 0; sent < bytes.size();) {
    const int n = send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> HandlerClient::ReadLine(std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (;;) {
    // Buffered lines come before the closed check, so replies that arrived ahead of a disconnect
    // are still delivered.
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (socket_ == INVALID_SOCKET || closed_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    // 2500 ms left becomes 2 s and 500000 µs.
    timeval timeout{static_cast<long>(left.count() / 1000), static_cast<long>(left.count() % 1000 * 1000)};
    if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) continue;
    char buffer[4096];
    const int n = recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::vector<std::string> HandlerClient::Ask(const std::string& line, const std::string& last,
                                             std::chrono::milliseconds wait) {
  std::vector<std::string> lines;
  if (!Send(line)) return lines;
  // `wait` applies to each line, not to the whole reply.
  while (const std::optional<std::string> got = ReadLine(wait)) {
    lines.push_back(*got);
    if (got->rfind(last, 0) == 0 || got->rfind("ERR ", 0) == 0) break;
  }
  return lines;
}

void HandlerClient::Close() {
  if (socket_ == INVALID_SOCKET) return;
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

}  // namespace tesvar::e2e
