/*
 * Checks which library actions a set of bits leads to, in what order, and what a failure does to
 * the rest. The sequence gets a callback in place of the library; it records each call and returns
 * a chosen code, so no device is needed.
 */
#include "actions/action_table.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tesvar {
namespace {

struct Call {
  std::u16string name;
  int32_t download;
  bool operator==(const Call&) const = default;
};

TEST(ActionSequence, RunsInTheFixedOrderAndStopsAtTheFirstFailure) {
  // The download depends on its own flag, not on a bit. 0x0AB sets five bits that would run, but
  // Verify returns 7, so the later two are never called and 7 is the result.
  const struct {
    const char* label;
    uint32_t bits;
    bool download;
    std::map<std::u16string, int32_t> failing;
    std::vector<Call> expectedCalls;
    int32_t expectedResult;
  } cases[] = {
      {"production run with download", 0x180, true, {},
       {{u"DownloadFile", 1}, {u"DownloadSmartProgrammingSettings", 0}, {u"ExecuteSmartProgramming", 0}}, 0},
      {"production run without download", 0x180, false, {},
       {{u"DownloadSmartProgrammingSettings", 0}, {u"ExecuteSmartProgramming", 0}}, 0},
      {"every bit set", 0x3FF, false, {},
       {{u"Erase", 0}, {u"Program", 0}, {u"Verify", 0}, {u"Lock", 0}, {u"DownloadSmartProgrammingSettings", 0},
        {u"ExecuteSmartProgramming", 0}}, 0},
      {"failing download ends the run", 0x180, true, {{u"DownloadFile", 0x1A2B}}, {{u"DownloadFile", 1}}, 0x1A2B},
      {"failure in the middle", 0x0AB, false, {{u"Verify", 7}},
       {{u"Erase", 0}, {u"Program", 0}, {u"Verify", 0}}, 7},
      {"nothing to do", 0, false, {}, {}, 0},
      {"only bits that are never run", 0x254, false, {}, {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Call> calls;
    const int32_t result = RunActionSequence(c.bits, c.download, [&](const char16_t* name, int32_t download) {
      calls.push_back({name, download});
      const auto it = c.failing.find(name);
      // Actions not listed as failing return 0, which lets the sequence go on.
      return it == c.failing.end() ? 0 : it->second;
    });
    EXPECT_EQ(calls, c.expectedCalls) << c.label;
    EXPECT_EQ(result, c.expectedResult) << c.label;
  }
}

TEST(ActionSequence, NamesAreTheLibrarysOwn) {
  // This bit has a name although the sequence never runs it.
  EXPECT_EQ(std::u16string(ActionName(0x200)), u"ReadLockIC_CheckSum");
  EXPECT_EQ(std::u16string(ActionName(0x080)), u"DownloadSmartProgrammingSettings");
  // The first bit past the named ones gives null, so callers must check before making a string of
  // it.
  EXPECT_EQ(ActionName(0x400), nullptr);
}

}  // namespace
}  // namespace tesvar
