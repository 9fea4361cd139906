#pragma once
// A call that may hang in a driver (a server that stopped answering in the
// middle of a statement, which no statement timeout of the server ends),
// run on a thread of its own and given up after a time limit, so that the
// caller goes on. A call given up may still end later: it owns everything
// it works on and writes (its captures), never the caller's stack.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tesvar::records {

// True when `call` ended within `limit`, and `result` holds its answer;
// false when it was given up (it runs on, and its answer is dropped).
template <class Result>
bool RunBounded(std::chrono::milliseconds limit, std::function<Result()> call, Result& result) {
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
  std::unique_lock lock(answer->mutex);
  if (!answer->ended.wait_for(lock, limit, [&] { return answer->result.has_value(); })) return false;
  result = std::move(*answer->result);
  return true;
}

}  // namespace tesvar::records
