#pragma once
// A gang's site says "alive" every second of a press, whatever the press
// waits for (the records, the guard, a firmware check or update, the
// writer), so that only a frozen worker falls silent; and it reports its site
// hung and ends when one writer action outruns its limit, since that call
// would hold the site, and with it the lot and Ctrl+C, for ever.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tesvar::cmd {

class SitePulse {
 public:
  using Send = std::function<void(const std::string& line)>;
  using WriterMark = std::function<uint32_t()>;
  SitePulse(Send send, WriterMark writerMark, std::chrono::milliseconds actionLimit);
  ~SitePulse();
  SitePulse(const SitePulse&) = delete;
  SitePulse& operator=(const SitePulse&) = delete;

  void PressBegins();
  void PressEnds();

 private:
  void Beat();

  Send send_;
  WriterMark writerMark_;
  std::chrono::milliseconds actionLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pressing_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tesvar::cmd
