/*
 * Forwards TCP connections on the loopback address to a server port, and can stall the ones
 * already open. One thread accepts; two pump threads per connection copy bytes, one for each
 * direction. Pumps consult the connection's index under the mutex before passing on what they
 * received.
 */
#include "freezable_relay.h"

#include <gtest/gtest.h>

namespace tesvar::records::linemode {

namespace {

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

FreezableRelay::FreezableRelay(unsigned short serverPort) : serverPort_(serverPort) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system pick a free port; getsockname then reads back which one.
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(listener_, 8) != 0) {
    ADD_FAILURE() << "no listening socket: " << WSAGetLastError();
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

FreezableRelay::~FreezableRelay() {
  // Frees pumps waiting on the condition, which closing sockets would not wake. The acceptor is
  // joined before pumps_ is walked, since it appends there without the lock.
  Thaw();
  closesocket(listener_);
  acceptor_.join();
  {
    const std::lock_guard lock(mutex_);
    for (SOCKET s : sockets_) closesocket(s);
  }
  for (std::thread& pump : pumps_) pump.join();
}

void FreezableRelay::Freeze() {
  const std::lock_guard lock(mutex_);
  // With three connections accepted (0 to 2) this becomes 3: those stall, while the next, index 3,
  // passes.
  frozenBelow_ = accepted_;
}

void FreezableRelay::Thaw() {
  const std::lock_guard lock(mutex_);
  frozenBelow_ = 0;
  thawed_.notify_all();
}

size_t FreezableRelay::HeldBack() const {
  const std::lock_guard lock(mutex_);
  return heldBack_;
}

void FreezableRelay::Accept() {
  for (;;) {
    const SOCKET station = accept(listener_, nullptr, nullptr);
    if (station == INVALID_SOCKET) return;
    const SOCKET server = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(serverPort_);
    if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      closesocket(server);
      closesocket(station);
      continue;
    }
    size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      sockets_.push_back(station);
      sockets_.push_back(server);
      index = accepted_++;
    }
    pumps_.emplace_back([this, station, server, index] { Pump(station, server, index); });
    pumps_.emplace_back([this, station, server, index] { Pump(server, station, index); });
  }
}

void FreezableRelay::PassWhenThawed(size_t index) {
  std::unique_lock lock(mutex_);
  // Counts one per receive result held, not per byte; Thaw leaves the total standing.
  if (index < frozenBelow_) ++heldBack_;
  thawed_.wait(lock, [this, index] { return index >= frozenBelow_; });
}

void FreezableRelay::Pump(SOCKET from, SOCKET to, size_t index) {
  char buffer[8192];
  for (;;) {
    const int got = recv(from, buffer, sizeof buffer, 0);
    // Comes before the check of got, so a close is held back like data.
    PassWhenThawed(index);
    if (got <= 0) break;
    int sent = 0;
    while (sent < got) {
      const int n = send(to, buffer + sent, got - sent, 0);
      if (n <= 0) return;
      sent += n;
    }
  }
  // Passes on the end of this direction only; the opposite pump may still be sending.
  shutdown(to, SD_SEND);
}

}  // namespace tesvar::records::linemode
