#include "gang/writer_call_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesvar::gang {
namespace {

using std::chrono::seconds;

// Each case: the marks seen a second apart, and whether the last look finds
// the call hung with a limit of three seconds (or none).
TEST(WriterCallWatch, OnlyOneCallRunningPastTheLimitIsHung) {
  struct Case {
    const char* what;
    seconds limit;
    std::vector<uint32_t> marks;
    bool hung;
  };
  const Case cases[] = {
      {"one call running four seconds", seconds(3), {1, 1, 1, 1}, true},
      {"one call running two seconds", seconds(3), {1, 1, 1}, false},
      {"calls that each return", seconds(3), {1, 3, 5, 7, 9}, false},
      {"idle between calls", seconds(3), {2, 2, 2, 2, 2}, false},
      {"a call begun after a long idle", seconds(3), {2, 2, 2, 2, 3, 3}, false},
      {"no limit", seconds(0), {1, 1, 1, 1, 1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    WriterCallWatch watch(c.limit);
    const WriterCallWatch::Clock::time_point start{};
    bool hung = false;
    for (size_t i = 0; i < c.marks.size(); ++i) hung = watch.Hung(c.marks[i], start + seconds(i));
    EXPECT_EQ(hung, c.hung) << c.what;
  }
}

}  // namespace
}  // namespace tesvar::gang
