#include "records/bounded_call.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace tesvar::records {
namespace {

TEST(BoundedCall, ACallThatEndsGivesItsAnswer) {
  std::string result = "before";
  EXPECT_TRUE(CallThread().Run<std::string>(std::chrono::minutes(10), [] { return std::string("answer"); }, result));
  EXPECT_EQ(result, "answer");
}

// The call is still blocked when the caller goes on; released afterwards,
// it ends without touching the caller's result.
TEST(BoundedCall, AHangingCallIsGivenUpAndItsLateAnswerDropped) {
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::future<void> done = finished->get_future();
  std::string result = "before";
  const bool ended = CallThread().Run<std::string>(
      std::chrono::milliseconds(50),
      [released, finished] {
        released.wait();
        finished->set_value();
        return std::string("late");
      },
      result);
  EXPECT_FALSE(ended);
  EXPECT_EQ(result, "before");
  release->set_value();
  done.wait();
  EXPECT_EQ(result, "before");
}

// Calls one after another share the thread; a call given up keeps its
// thread, and the next call answers on a new one while it still hangs.
TEST(BoundedCall, ACallThreadIsKeptUntilACallIsGivenUp) {
  CallThread calls;
  const auto threadOfCall = [&calls](std::thread::id& id) {
    return calls.Run<std::thread::id>(std::chrono::minutes(10), [] { return std::this_thread::get_id(); }, id);
  };
  std::thread::id first;
  std::thread::id second;
  ASSERT_TRUE(threadOfCall(first));
  ASSERT_TRUE(threadOfCall(second));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, std::this_thread::get_id());

  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::thread::id hung;
  EXPECT_FALSE(calls.Run<std::thread::id>(std::chrono::milliseconds(50), [released] {
    released.wait();
    return std::this_thread::get_id();
  }, hung));
  std::thread::id after;
  ASSERT_TRUE(threadOfCall(after));
  EXPECT_NE(after, first);
  release->set_value();
}

class CountingCaller : public WaitingCaller {
 public:
  void Waiting() override { ++waits; }
  void DoneWaiting() override { ++dones; }
  int waits = 0;
  int dones = 0;
};

// A caller that keeps a window alive is called back while a slow call runs
// and told once when it ended; a quick call never disturbs it.
TEST(BoundedCall, AWaitingCallerIsCalledBackOnlyWhileASlowCallRuns) {
  struct Case {
    std::chrono::milliseconds callTakes;
    std::chrono::milliseconds limit;
    bool ends;
  } cases[] = {
      {std::chrono::milliseconds(0), std::chrono::minutes(10), true},
      {std::chrono::milliseconds(400), std::chrono::minutes(10), true},
      {std::chrono::milliseconds(2000), std::chrono::milliseconds(300), false},
  };
  for (const Case& c : cases) {
    CountingCaller caller;
    int result = 0;
    const auto takes = c.callTakes;
    const bool ended = CallThread().Run<int>(c.limit, [takes] {
      std::this_thread::sleep_for(takes);
      return 7;
    }, result, &caller);
    EXPECT_EQ(ended, c.ends) << c.callTakes.count();
    EXPECT_EQ(result, c.ends ? 7 : 0) << c.callTakes.count();
    if (c.callTakes == std::chrono::milliseconds(0)) {
      EXPECT_EQ(caller.waits, 0);
      EXPECT_EQ(caller.dones, 0);
    } else {
      // At least half the slices of the wait called back: the caller's
      // window would otherwise look hung.
      const auto waited = std::min(c.callTakes, c.limit);
      EXPECT_GE(caller.waits, static_cast<int>(waited / kWaitSlice / 2)) << c.callTakes.count();
      EXPECT_EQ(caller.dones, 1) << c.callTakes.count();
    }
  }
}

}  // namespace
}  // namespace tesvar::records
