#pragma once
// A call that may hang in a driver (a server that stopped answering in the
// middle of a statement, which no statement timeout of the server ends),
// run on a thread of its own and given up after a time limit, so that the
// caller goes on. A call given up may still end later: it owns everything
// it works on and writes (its captures), never the caller's stack.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tesvar::records {

// The caller's side of a call that takes long: a window's thread keeps its
// window painted and answering while it waits.
class WaitingCaller {
 public:
  virtual ~WaitingCaller() = default;
  // About every kWaitSlice while the call has not ended.
  virtual void Waiting() = 0;
  // Once the call ended or was given up, when Waiting was called.
  virtual void DoneWaiting() = 0;
};

inline constexpr std::chrono::milliseconds kWaitSlice{50};

// True when `call` ended within `limit`, and `result` holds its answer;
// false when it was given up (it runs on, and its answer is dropped).
template <class Result>
bool RunBounded(std::chrono::milliseconds limit, std::function<Result()> call, Result& result,
                WaitingCaller* caller = nullptr) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Result> result;
  };
  const auto answer = std::make_shared<Answer>();
  std::thread([answer, call = std::move(call)] {
    Result r = call();
    const std::lock_guard lock(answer->mutex);
    answer->result = std::move(r);
    answer->ended.notify_all();
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto done = [&] { return answer->result.has_value(); };
  std::unique_lock lock(answer->mutex);
  bool ended = false;
  bool waited = false;
  for (;;) {
    const auto until = caller ? std::min(deadline, std::chrono::steady_clock::now() + kWaitSlice) : deadline;
    ended = answer->ended.wait_until(lock, until, done);
    if (ended || std::chrono::steady_clock::now() >= deadline) break;
    lock.unlock();
    caller->Waiting();
    waited = true;
    lock.lock();
  }
  if (ended) result = std::move(*answer->result);
  lock.unlock();
  if (waited) caller->DoneWaiting();
  return ended;
}

}  // namespace tesvar::records
