/*
 * Times one HTTP GET over a raw loopback socket and finds or tests local ports for the benchmarks.
 * TimedGet and Listening both go through Connect, which starts Winsock on first use and hands back
 * a connected socket that the caller must close. Failures come back as plain values: an unanswered
 * HttpAnswer or false.
 */
#include "bench_http.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tesvar::bench {
namespace {

struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

SOCKET Connect(uint16_t port) {
  static const Winsock started;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

HttpAnswer TimedGet(uint16_t port, const std::string& target) {
  HttpAnswer answer;
  // The clock starts before Connect, so the time to connect counts in ms.
  const auto start = std::chrono::steady_clock::now();
  const SOCKET s = Connect(port);
  if (s == INVALID_SOCKET) return answer;
  // A store that never answers ends the bench's wait rather than the bench.
  const DWORD limitMs = 600000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limitMs), sizeof limitMs);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string head;
  char buffer[65536];
  // Zero is the server's close and a negative value an error or the timeout; either ends the loop.
  for (int got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;) {
    // Only the start is kept for the status, since the body may be large; a short first read is
    // topped up by the next.
    if (head.size() < 16) head.append(buffer, static_cast<size_t>(std::min(got, 16)));
    answer.bytes += static_cast<size_t>(got);
  }
  closesocket(s);
  answer.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // "HTTP/1.1 200 OK"
  answer.answered = head.size() >= 12;
  // "HTTP/1.1 " is 9 characters, so the number starts at offset 9 and ends at 12.
  if (answer.answered) answer.status = std::atoi(head.c_str() + 9);
  return answer;
}

bool Listening(uint16_t port) {
  const SOCKET s = Connect(port);
  if (s == INVALID_SOCKET) return false;
  closesocket(s);
  return true;
}

uint16_t FreePort() {
  static const Winsock started;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0, left by the zeroed address, lets the system choose; getsockname then tells which.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(s);
  return ntohs(address.sin_port);
}

}  // namespace tesvar::bench
