#include "records/bounded_call.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace tesvar::records {
namespace {

TEST(BoundedCall, ACallThatEndsGivesItsAnswer) {
  std::string result = "before";
  EXPECT_TRUE(RunBounded<std::string>(std::chrono::minutes(10), [] { return std::string("answer"); }, result));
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
  const bool ended = RunBounded<std::string>(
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

}  // namespace
}  // namespace tesvar::records
