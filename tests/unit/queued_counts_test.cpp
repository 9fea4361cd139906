// Counts that cannot have the counters' lock wait in the profile until a
// front end holds it: a holder that froze and wrote back what it had read
// loses none of them, and neither does a process killed with changes queued.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/pending_counts.h"
#include "app/tesvar_app.h"
#include "invariant.h"
#include "memory_profile.h"

namespace tesvar {
namespace {

using testing::MemoryProfile;

// The counters' lock as a front end meets it while another holds it and
// does not let go: refused until `held` is cleared.
class HeldLock final : public IProcessLock {
public:
  bool Lock() override {
    if (held) return false;
    locked = true;
    return true;
  }
  void Unlock() override { locked = false; }
  bool held = false;
  bool locked = false;
};

// A profile that records whether each count written was written under `lock`.
class WatchedProfile final : public IProfileStore {
public:
  explicit WatchedProfile(const HeldLock& lock) : lock_(lock) {}
  Text ReadString(TextView section, TextView name) const override { return values.ReadString(section, name); }
  bool WriteString(TextView section, TextView name, TextView value) override {
    if ((name == u"OKCount" || name == u"FailCount") && !lock_.locked) unlockedCountWrites.emplace_back(value);
    return values.WriteString(section, name, value);
  }
  std::vector<Text> ValueNames(TextView section) const override { return values.ValueNames(section); }
  bool DeleteValue(TextView section, TextView name) override { return values.DeleteValue(section, name); }
  MemoryProfile values;
  std::vector<Text> unlockedCountWrites;

private:
  const HeldLock& lock_;
};

std::vector<Text> PendingNames(const MemoryProfile& profile) {
  std::vector<Text> names;
  for (const Text& name : profile.ValueNames(kProfileSection)) {
    if (name.starts_with(kPendingCountPrefix)) names.push_back(name);
  }
  return names;
}

class QueuedCountsTest : public ::testing::Test {
protected:
  QueuedCountsTest() : profile_(lock_) {}
  // A front end of its own process (`owner`) on the shared profile and lock.
  void Start(CTesvarApp& app, const char16_t* owner) {
    app.LoadProfile(profile_);
    app.SetCountStore(&profile_, &lock_, owner);
  }
  Text Stored(const char16_t* name) const { return profile_.values.ReadString(kProfileSection, name); }
  void Store(const char16_t* name, const char16_t* value) { profile_.values.WriteString(kProfileSection, name, value); }

  HeldLock lock_;
  WatchedProfile profile_;
};

// The fault: a front end that could not have the lock counted anyway, and
// the holder, frozen between its read and its write, wrote back the count
// it had read: the other front end's chips were gone.
TEST_F(QueuedCountsTest, AFrozenHoldersStaleWriteLosesNoCountQueuedMeanwhile) {
  Store(u"OKCount", u"10");
  Store(u"FailCount", u"2");
  CTesvarApp station;
  Start(station, u"41.7");
  lock_.held = true;  // the holder read 10 and 2, then froze
  station.CountSuccess();
  station.CountSuccess();
  station.CountFailure();
  station.CountSuccess();
  EXPECT_TRUE(profile_.unlockedCountWrites.empty());
  // The operator sees every chip of this station.
  EXPECT_EQ(station.successCount, 13u);
  EXPECT_EQ(station.failCount, 3u);
  EXPECT_EQ(station.totalCount, 16);
  EXPECT_EQ(PendingNames(profile_.values).size(), 4u);
  for (const Text& name : PendingNames(profile_.values)) {
    EXPECT_TRUE(name.starts_with(u"PendingCount.41.7.")) << ToLatin1Lossy(name);
  }

  // The holder wakes, writes its own good chip on top of what it read, and lets go.
  Store(u"OKCount", u"11");
  Store(u"FailCount", u"2");
  lock_.held = false;
  station.CountFailure();
  // Good: 10, the holder's 1 and this station's 3; failed: 2, this station's 1 and 1.
  EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"14");
  EXPECT_INVARIANT_EQ(Stored(u"FailCount"), u"4");
  EXPECT_EQ(station.successCount, 14u);
  EXPECT_EQ(station.failCount, 4u);
  EXPECT_TRUE(PendingNames(profile_.values).empty());
  EXPECT_TRUE(profile_.unlockedCountWrites.empty());
}

// This process's own changes, queued in the order made; a reset cancels what
// was counted before it, whether stored or queued.
TEST_F(QueuedCountsTest, AResetQueuedBetweenDeltasCancelsOnlyWhatCameBefore) {
  const struct {
    const char* events;  // S good, F failed, R reset, all while the lock is held
    uint32_t shownGood, shownFailed;
    uint32_t good, failed;  // once a good chip is counted under the lock
  } cases[] = {
      {"SSF", 7, 4, 8, 4},        // from 5 and 3 stored
      {"SRSF", 1, 1, 2, 1},
      {"SFSRSSRF", 0, 1, 1, 1},
      {"R", 0, 0, 1, 0},
      {"SSR", 0, 0, 1, 0},
      {"RSS", 2, 0, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    profile_.values.values.clear();
    Store(u"OKCount", u"5");
    Store(u"FailCount", u"3");
    CTesvarApp station;
    Start(station, u"7.1");
    lock_.held = true;
    for (const char* e = c.events; *e != '\0'; ++e) {
      if (*e == 'S') station.CountSuccess();
      if (*e == 'F') station.CountFailure();
      if (*e == 'R') station.ResetCounts();
    }
    EXPECT_EQ(station.successCount, c.shownGood);
    EXPECT_EQ(station.failCount, c.shownFailed);
    EXPECT_EQ(Stored(u"OKCount"), u"5");
    EXPECT_EQ(Stored(u"FailCount"), u"3");
    lock_.held = false;
    station.CountSuccess();
    EXPECT_INVARIANT_EQ(Stored(u"OKCount"), FromLatin1(std::to_string(c.good)));
    EXPECT_INVARIANT_EQ(Stored(u"FailCount"), FromLatin1(std::to_string(c.failed)));
    EXPECT_TRUE(PendingNames(profile_.values).empty());
  }
  EXPECT_TRUE(profile_.unlockedCountWrites.empty());
}

// Two front ends queue while a third holds the lock; the next change under
// the lock folds both processes' changes in the order they were made.
TEST_F(QueuedCountsTest, PendingChangesOfTwoProcessesAreFoldedInTheirOrder) {
  Store(u"OKCount", u"100");
  CTesvarApp window, command, gang;
  Start(window, u"10.5");
  Start(command, u"20.5");
  Start(gang, u"30.5");
  lock_.held = true;
  window.CountSuccess();
  command.CountFailure();
  command.CountSuccess();
  window.CountSuccess();
  EXPECT_EQ(window.successCount, 102u);  // the profile's and its own
  EXPECT_EQ(command.successCount, 101u);
  EXPECT_EQ(command.failCount, 1u);
  EXPECT_EQ(PendingNames(profile_.values).size(), 4u);
  lock_.held = false;
  gang.CountSuccess();
  EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"104");
  EXPECT_INVARIANT_EQ(Stored(u"FailCount"), u"1");
  EXPECT_TRUE(PendingNames(profile_.values).empty());

  // A reset by one between the other's chips keeps only the chips after it.
  lock_.held = true;
  window.CountSuccess();
  command.ResetCounts();
  window.CountFailure();
  window.CountSuccess();
  lock_.held = false;
  command.CountSuccess();
  EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"2");
  EXPECT_INVARIANT_EQ(Stored(u"FailCount"), u"1");
  // The window's next change finds its queued ones folded by another.
  window.CountSuccess();
  EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"3");
  EXPECT_EQ(window.successCount, 3u);
  EXPECT_TRUE(profile_.unlockedCountWrites.empty());
}

// A process killed with changes queued never runs its exit step: the next
// front end to hold the lock folds them in, by a change or by its exit step.
TEST_F(QueuedCountsTest, AKilledProcesssQueuedChangesAreFoldedByTheNextOne) {
  for (const bool byExitStep : {false, true}) {
    SCOPED_TRACE(byExitStep ? "exit step" : "change");
    profile_.values.values.clear();
    Store(u"OKCount", u"3");
    {
      CTesvarApp killed;
      Start(killed, u"66.1");
      lock_.held = true;
      killed.CountSuccess();
      killed.CountFailure();
      killed.CountSuccess();
    }
    lock_.held = false;
    CTesvarApp next;
    Start(next, u"67.1");
    EXPECT_EQ(next.successCount, 3u);
    if (byExitStep) {
      next.SaveProfile(profile_);
      EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"5");
    } else {
      next.CountSuccess();
      EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"6");
    }
    EXPECT_INVARIANT_EQ(Stored(u"FailCount"), u"1");
    EXPECT_TRUE(PendingNames(profile_.values).empty());
  }
  EXPECT_TRUE(profile_.unlockedCountWrites.empty());
}

// The exit step without the lock leaves the counts queued and writes the
// rest of the profile.
TEST_F(QueuedCountsTest, TheExitStepWritesNoCountWithoutTheLock) {
  Store(u"OKCount", u"8");
  CTesvarApp station;
  Start(station, u"5.9");
  station.currentFile = u"C:\\Work\\Board.wqf";
  lock_.held = true;
  station.CountSuccess();
  station.SaveProfile(profile_);
  EXPECT_TRUE(profile_.unlockedCountWrites.empty());
  EXPECT_EQ(Stored(u"OKCount"), u"8");
  EXPECT_EQ(Stored(u"CurrentFile"), u"C:\\Work\\Board.wqf");
  EXPECT_EQ(PendingNames(profile_.values).size(), 1u);
  lock_.held = false;
  CTesvarApp next;
  Start(next, u"6.9");
  next.SaveProfile(profile_);
  EXPECT_INVARIANT_EQ(Stored(u"OKCount"), u"9");
  EXPECT_TRUE(PendingNames(profile_.values).empty());
}

// What a queued change's value holds reads back as written; a value that is
// not one is left alone.
TEST(PendingCounts, ValuesReadBackAndDamagedOnesAreLeft) {
  const CountChange changes[] = {{false, 1, 0}, {true, 0, 0}, {true, 4294967295u, 7}};
  for (const CountChange& change : changes) {
    const std::optional<PendingCount> read =
        ParsePendingCount(u"PendingCount.1.2.3", FormatPendingCount(1767225600123u, change));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->stamp, 1767225600123u);
    EXPECT_EQ(read->change.reset, change.reset);
    EXPECT_EQ(read->change.good, change.good);
    EXPECT_EQ(read->change.failed, change.failed);
  }
  EXPECT_EQ(FormatPendingCount(12, CountChange{true, 0, 1}), u"12,1,0,1");
  for (const char16_t* damaged : {u"", u"12,1,0", u"12,2,0,1", u"12,1,0,1,5", u"12,1,x,1", u"12,,0,1",
                                  u"12,0,4294967296,0", u"-1,0,1,0", u"99999999999999999999,0,1,0"}) {
    EXPECT_FALSE(ParsePendingCount(u"PendingCount.1.2.3", damaged).has_value()) << ToLatin1Lossy(damaged);
  }
  EXPECT_FALSE(ParsePendingCount(u"OKCount", u"12,0,1,0").has_value());

  MemoryProfile profile;
  profile.WriteString(kProfileSection, u"PendingCount.1.1.1", u"30,0,1,0");
  profile.WriteString(kProfileSection, u"PendingCount.2.1.1", u"20,1,0,0");
  profile.WriteString(kProfileSection, u"PendingCount.3.1.1", u"damaged");
  profile.WriteString(kProfileSection, u"OKCount", u"4");
  const std::vector<PendingCount> pending = ReadPendingCounts(profile, kProfileSection);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].name, u"PendingCount.2.1.1");
  EXPECT_EQ(pending[1].name, u"PendingCount.1.1.1");
  CTesvarApp next;
  next.LoadProfile(profile);
  next.SetCountStore(&profile);
  next.CountFailure();
  EXPECT_EQ(profile.ReadString(kProfileSection, u"OKCount"), u"1");
  EXPECT_EQ(profile.ReadString(kProfileSection, u"FailCount"), u"1");
  EXPECT_EQ(profile.ReadString(kProfileSection, u"PendingCount.3.1.1"), u"damaged");
}

}  // namespace
}  // namespace tesvar
