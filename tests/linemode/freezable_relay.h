#pragma once
// A relay on 127.0.0.1 between a station and the server that can freeze the
// connections open at the time: nothing more passes on them in either
// direction, a close included, and nothing closes them (as over a network
// that broke, or a relay that stopped forwarding), while new connections get
// through.
#include <winsock2.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesvar::records::linemode {

class FreezableRelay {
 public:
  explicit FreezableRelay(unsigned short serverPort);
  ~FreezableRelay();
  FreezableRelay(const FreezableRelay&) = delete;
  FreezableRelay& operator=(const FreezableRelay&) = delete;

  std::string Port() const { return std::to_string(port_); }
  void Freeze();
  void Thaw();
  // Bytes or closes that a frozen connection holds back: something was on
  // its way when it froze.
  size_t HeldBack() const;

 private:
  void Accept();
  void Pump(SOCKET from, SOCKET to, size_t index);
  // Waits while connection `index` is frozen; counts what it holds back.
  void PassWhenThawed(size_t index);

  unsigned short serverPort_;
  unsigned short port_ = 0;
  SOCKET listener_ = INVALID_SOCKET;
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
  mutable std::mutex mutex_;
  std::condition_variable thawed_;
  size_t accepted_ = 0;
  size_t frozenBelow_ = 0;
  size_t heldBack_ = 0;
  std::vector<SOCKET> sockets_;
};

}  // namespace tesvar::records::linemode
