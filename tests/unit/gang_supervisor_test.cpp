/*
 * Drives the gang's supervisor through whole lots without a real worker. The supervisor calls
 * StartChip and Finish on fake ports, and the tests answer with the events a worker would cause,
 * such as Ready, ChipDone, Lost, Ended and Unplugged. An event can make the supervisor start the
 * next chip before the call returns, so a fake's busy flag has to be cleared before the event is
 * reported. The thread through the tests is the lot's count: good chips plus chips that may still
 * come out good must not pass its size. Press-driven lots follow the same count but start chips on
 * an operator's press.
 */
#include "gang/supervisor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace tesvar::gang {
namespace {

// A worker that only remembers what it was told; the test answers for it.
struct FakeWorker final : SitePort {
  bool StartChip() override {
    // A refused start leaves the counters alone, so starts counts the chips a worker really took.
    if (gone) return false;
    ++starts;
    busy = true;
    return true;
  }
  void Finish() override { ++finishes; }
  int starts = 0;
  int finishes = 0;
  // Set by an accepted start and cleared by the test, which then owes the supervisor an event for
  // that chip.
  bool busy = false;
  bool gone = false;
};

class GangTest : public ::testing::Test {
 protected:
  void Make(size_t count, LotRule rule) {
    workers_.clear();
    std::vector<SitePort*> ports;
    for (size_t i = 0; i < count; ++i) {
      // Each fake has its own allocation, so the raw pointers given to the supervisor stay valid
      // when the vector grows.
      workers_.push_back(std::make_unique<FakeWorker>());
      ports.push_back(workers_.back().get());
    }
    gang_ = std::make_unique<Supervisor>(rule, ports);
  }
  void AllReady() {
    for (size_t i = 0; i < workers_.size(); ++i) gang_->Ready(i);
  }
  // The site's chip in progress ends.
  void End(size_t site, bool ok) {
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(workers_[site]->busy) << "site " << site << " has no chip in progress";
    // Cleared before ChipDone, which may start the site's next chip and set the flag again. The
    // other way round, the new chip's flag would be wiped and the site would look idle.
    workers_[site]->busy = false;
    gang_->ChipDone(site, ChipResult{ok, u"", ok ? 0u : 0x12014u});
  }
  int Starts() const {
    int starts = 0;
    for (const auto& w : workers_) starts += w->starts;
    return starts;
  }
  // Ends the busy sites' chips in turn, each site's nth chip ok unless
  // fails(site, n), until the gang ends; checks the lot is never passed.
  template <class Fails>
  void RunToEnd(Fails fails, uint32_t lot) {
    // Counts the ended chips of each site. It is raised before fails sees it, so n is 1 for a
    // site's first chip.
    std::vector<int> done(workers_.size(), 0);
    // The cap on steps turns a gang that does not end into a failed check on Finished in the
    // caller instead of an endless loop.
    for (int step = 0; !gang_->Finished() && step < 100000; ++step) {
      const size_t site = static_cast<size_t>(step) % workers_.size();
      if (!workers_[site]->busy) continue;
      End(site, !fails(site, ++done[site]));
      // Checked after each result, because that is when the supervisor may have given out another
      // chip.
      EXPECT_LE(gang_->Good() + gang_->InProgress(), lot);
    }
  }

  // Declared before the supervisor so that it is destroyed after it: the supervisor holds plain
  // pointers to these fakes.
  std::vector<std::unique_ptr<FakeWorker>> workers_;
  std::unique_ptr<Supervisor> gang_;
};

TEST_F(GangTest, ALotOfGoodChipsEndsExactlyAtItsSize) {
  struct Case {
    size_t sites;
    uint32_t total;
  };
  // With 4 sites and a lot of 1, three sites get no chip at all, yet each of them must still be
  // told to finish once.
  for (const Case c : {Case{1, 1}, Case{4, 1}, Case{4, 3}, Case{4, 100}, Case{3, 10}}) {
    Make(c.sites, LotRule{LotKind::Total, c.total, false, 3});
    AllReady();
    RunToEnd([](size_t, int) { return false; }, c.total);
    EXPECT_TRUE(gang_->Finished());
    EXPECT_EQ(gang_->Good(), c.total);
    EXPECT_EQ(Starts(), static_cast<int>(c.total)) << "a chip started beyond the lot";
    EXPECT_EQ(gang_->Outcome(), GangOutcome::AllGood);
    for (const auto& w : workers_) EXPECT_EQ(w->finishes, 1);
  }
}

TEST_F(GangTest, FailedChipsAreMadeUpUntilTheLotIsGood) {
  Make(4, LotRule{LotKind::Total, 100, false, 3});
  AllReady();
  // Site 2 fails its 3rd, 6th and 9th chip and so on. Good chips lie between, so its run of
  // failures stays at 1, below the limit of 3.
  RunToEnd([](size_t site, int n) { return site == 2 && n % 3 == 0; }, 100);
  ASSERT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 100u);
  EXPECT_GT(gang_->Site(2).failed, 0u);
  EXPECT_EQ(gang_->Site(2).state, SiteState::Finished) << "a failure now and then does not pause a site";
  // No chip was lost or declined, so each start ended as either good or failed.
  EXPECT_EQ(Starts(), static_cast<int>(gang_->Good() + gang_->Failed()));
  EXPECT_EQ(gang_->Outcome(), GangOutcome::ChipFailed);
}

TEST_F(GangTest, EverySiteProgramsItsCountOfGoodChips) {
  Make(3, LotRule{LotKind::PerSite, 5, false, 0});
  AllReady();
  // Site 0 fails its even chips: of its first 9, numbers 1, 3, 5, 7 and 9 are good and 4 fail,
  // which is the count checked below. The limit of 0 keeps failures from pausing it.
  RunToEnd([](size_t site, int n) { return site == 0 && n % 2 == 0; }, 15);
  ASSERT_TRUE(gang_->Finished());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(gang_->Site(i).good, 5u) << "site " << i;
  EXPECT_EQ(gang_->Site(0).failed, 4u);
  EXPECT_EQ(gang_->Site(1).failed, 0u);
}

TEST_F(GangTest, ALostWorkerLeavesTheLotToTheOthers) {
  Make(3, LotRule{LotKind::Total, 10, false, 3});
  AllReady();
  End(0, true);
  gang_->ChipStarted(1, u"41");
  // A lost worker sends no result, so the flag is cleared by hand and RunToEnd passes over this
  // site.
  workers_[1]->busy = false;
  gang_->Lost(1);
  EXPECT_EQ(gang_->Site(1).state, SiteState::Lost);
  EXPECT_EQ(gang_->Site(1).stateWhenLost, SiteState::Programming);
  EXPECT_EQ(gang_->Site(1).serial, u"41");
  // True means that this call settled a chip: it gives up its place in the lot, and the other
  // sites can make the tenth good one.
  EXPECT_TRUE(gang_->Ended(1));
  RunToEnd([](size_t, int) { return false; }, 10);
  ASSERT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 10u);
  EXPECT_EQ(workers_[1]->starts, 1);
  EXPECT_EQ(workers_[1]->finishes, 0);
  EXPECT_EQ(gang_->Outcome(), GangOutcome::SiteLost);
}

// A lost worker may only be frozen: until it is known to have ended, its
// chip may still come out good, so no other site makes it meanwhile.
TEST_F(GangTest, ALostSiteHoldsItsChipAgainstTheLotUntilItsWorkerIsKnownEnded) {
  enum class Then { EndedWithoutResult, WokeGood, WokeFailed };
  struct Case {
    Then then;
    bool hung;
    uint32_t unknown;     // chips without outcome at the end
    int otherSiteStarts;  // site 1's chips in all
  };
  // In a lot of 2, site 1 makes one chip and site 0's held chip takes the other place. If the held
  // chip comes out good, the lot is done and site 1 stays at 1 start. If it fails or ends without
  // a result, the place is free again and site 1 starts a second chip.
  for (const Case c : {Case{Then::EndedWithoutResult, false, 1, 2}, Case{Then::EndedWithoutResult, true, 1, 2},
                       Case{Then::WokeGood, false, 0, 1}, Case{Then::WokeFailed, false, 0, 2}}) {
    // Gives each case its own number in a failure message: 0, 1, 2 and 4.
    SCOPED_TRACE(static_cast<int>(c.then) * 2 + (c.hung ? 1 : 0));
    Make(2, LotRule{LotKind::Total, 2, false, 3});
    AllReady();
    gang_->ChipStarted(0, u"70");
    workers_[0]->busy = false;
    if (c.hung) {
      gang_->Hung(0);
    } else {
      gang_->Lost(0);
    }
    EXPECT_EQ(gang_->Site(0).state, SiteState::Lost);
    EXPECT_EQ(gang_->Site(0).hung, c.hung);
    EXPECT_TRUE(gang_->Site(0).chipHeld);
    End(1, true);
    // One good and one that may still be: the lot is full for now.
    EXPECT_EQ(gang_->InProgress(), 1u);
    EXPECT_EQ(workers_[1]->starts, 1);
    EXPECT_FALSE(gang_->Finished());
    // A result that arrives after the site was reported lost still counts, and it settles the held
    // chip as Ended would.
    switch (c.then) {
      case Then::EndedWithoutResult: EXPECT_TRUE(gang_->Ended(0)); break;
      case Then::WokeGood: gang_->ChipDone(0, ChipResult{true, u"70", 0}); break;
      case Then::WokeFailed: gang_->ChipDone(0, ChipResult{false, u"70", 0x1A2B}); break;
    }
    // Once ended, nothing more of that worker is counted.
    EXPECT_FALSE(gang_->Ended(0));
    EXPECT_FALSE(gang_->Site(0).chipHeld);
    EXPECT_EQ(gang_->Site(0).chipUnknown, c.then == Then::EndedWithoutResult);
    EXPECT_EQ(workers_[1]->starts, c.otherSiteStarts);
    if (workers_[1]->busy) End(1, true);
    ASSERT_TRUE(gang_->Finished());
    EXPECT_EQ(gang_->Good(), 2u);
    EXPECT_EQ(gang_->Unknown(), c.unknown);
    EXPECT_EQ(gang_->Site(0).good + gang_->Site(1).good, 2u);
    EXPECT_EQ(workers_[0]->starts, 1);
    // The lot is full of good chips, but a lost site still decides the outcome.
    EXPECT_EQ(gang_->Outcome(), GangOutcome::SiteLost);
  }
}

// Ctrl+C waits for a lost site's chip as for any chip in progress.
TEST_F(GangTest, ALostSiteWithAHeldChipKeepsAnInterruptedGangUntilItsWorkerEnded) {
  Make(3, LotRule{LotKind::UntilStopped, 0, false, 3});
  AllReady();
  // Site 0 sent no ChipStarted, yet its chip is held: a start that the worker accepted is enough.
  gang_->Lost(0);
  workers_[0]->busy = false;
  gang_->Interrupt();
  End(1, true);
  End(2, true);
  EXPECT_FALSE(gang_->Finished());
  EXPECT_TRUE(gang_->Ended(0));
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 2u);
  EXPECT_EQ(gang_->Unknown(), 1u);
}

// A site lost while it waited held no chip: the others go on at once.
TEST_F(GangTest, ASiteLostBetweenChipsHoldsNothing) {
  Make(2, LotRule{LotKind::PerSite, 1, false, 3});
  AllReady();
  End(0, true);
  gang_->Lost(0);
  EXPECT_FALSE(gang_->Site(0).chipHeld);
  // No chip was held, so there is nothing to settle and the call reports false.
  EXPECT_FALSE(gang_->Ended(0));
  End(1, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Unknown(), 0u);
}

TEST_F(GangTest, AWorkerGoneWhenToldToStartIsLostAndItsChipGoesElsewhere) {
  Make(2, LotRule{LotKind::Total, 1, false, 3});
  // Set before the sites get ready, because Ready is what calls StartChip here. The refused start
  // makes the site lost at once, and its place in the lot of one is free for site 1.
  workers_[0]->gone = true;
  AllReady();
  EXPECT_EQ(gang_->Site(0).state, SiteState::Lost);
  EXPECT_EQ(workers_[1]->starts, 1);
  End(1, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Outcome(), GangOutcome::SiteLost);
}

TEST_F(GangTest, CtrlCLetsTheChipsInProgressFinishAndStartsNoOther) {
  Make(3, LotRule{LotKind::UntilStopped, 0, false, 3});
  AllReady();
  // Starts site 0's second chip, which makes 4 starts in all: one for each of the 3 sites and this
  // one. The interrupt below must not add a fifth.
  End(0, true);
  EXPECT_FALSE(gang_->Finished());
  gang_->Interrupt();
  EXPECT_FALSE(gang_->Finished()) << "three chips are still in progress";
  End(0, true);
  End(1, false);
  EXPECT_FALSE(gang_->Finished());
  End(2, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(Starts(), 4);
  EXPECT_EQ(gang_->Good(), 3u);
  EXPECT_EQ(gang_->Failed(), 1u);
  // One chip failed as well, but the interrupt comes first in the outcome.
  EXPECT_EQ(gang_->Outcome(), GangOutcome::Interrupted);
}

TEST_F(GangTest, StopOnFailureEndsTheGangAfterTheChipsInProgress) {
  Make(2, LotRule{LotKind::Total, 50, true, 3});
  AllReady();
  End(0, false);
  // The limit of 3 failures in a row is far off, so it is the rule's stop on failure that holds
  // site 0 back.
  EXPECT_EQ(workers_[0]->starts, 1) << "no chip starts after a failure";
  EXPECT_FALSE(gang_->Finished());
  End(1, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Outcome(), GangOutcome::ChipFailed);
}

TEST_F(GangTest, ASiteFailingTooOftenInARowPausesUntilResumed) {
  struct Case {
    uint32_t limit;
    bool pauses;
  };
  for (const Case c : {Case{3, true}, Case{0, false}}) {
    Make(2, LotRule{LotKind::UntilStopped, 0, false, c.limit});
    AllReady();
    // Site 0's results are failed, ok, failed, failed, failed, so its run of failures goes 1, 0,
    // 1, 2, 3. The limit of 3 is reached with the fifth chip, while a limit of 0 pauses nothing.
    End(0, false);
    End(0, true);
    End(0, false);
    End(0, false);
    EXPECT_EQ(gang_->Site(0).state, SiteState::Programming) << "an ok chip starts the count again";
    End(0, false);
    EXPECT_EQ(gang_->Site(0).state, c.pauses ? SiteState::Paused : SiteState::Programming);
    End(1, true);
    EXPECT_EQ(gang_->Site(1).state, SiteState::Programming) << "the other site goes on";
    if (c.pauses) {
      const int starts = workers_[0]->starts;
      gang_->Resume(0);
      EXPECT_EQ(workers_[0]->starts, starts + 1);
      // With the run left at 3, a single new failure would put the site over its limit again.
      EXPECT_EQ(gang_->Site(0).failuresInRow, 0u);
    }
  }
}

TEST_F(GangTest, AnUnpluggedSiteWaitsAndGoesOnWhenPluggedAgain) {
  Make(2, LotRule{LotKind::Total, 4, false, 3});
  AllReady();
  // This event is what tells the two unplugged cases apart: a chip that has begun still owes a
  // result, while one that has not goes back to the lot at once, as the next test shows.
  gang_->ChipStarted(0, u"7");
  gang_->Unplugged(0);
  EXPECT_EQ(gang_->Site(0).state, SiteState::Programming) << "its chip in progress still ends";
  End(0, false);
  EXPECT_EQ(gang_->Site(0).state, SiteState::Unplugged);
  End(1, true);
  End(1, true);
  EXPECT_EQ(workers_[0]->starts, 1);
  // Two chips are good and site 1 has a third in progress, so one place of the lot of 4 is left
  // for site 0.
  gang_->Ready(0);
  EXPECT_EQ(workers_[0]->starts, 2);
  End(0, true);
  End(1, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 4u);
}

TEST_F(GangTest, AChipNotBegunForWantOfItsWriterGoesToAnotherSite) {
  Make(2, LotRule{LotKind::Total, 2, false, 3});
  AllReady();
  End(1, true);
  EXPECT_EQ(workers_[1]->starts, 1) << "the lot's last chip is site 0's";
  workers_[0]->busy = false;
  // Site 0 accepted its start but sent no ChipStarted, so nothing was programmed. Its place goes
  // to site 1 within this call, and no failure is counted.
  gang_->Unplugged(0);
  EXPECT_EQ(gang_->Site(0).state, SiteState::Unplugged);
  EXPECT_EQ(workers_[1]->starts, 2);
  End(1, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 2u);
  EXPECT_EQ(gang_->Outcome(), GangOutcome::AllGood);
}

TEST_F(GangTest, NoSiteStartsBeforeItsWorkerIsReady) {
  Make(2, LotRule{LotKind::Total, 5, false, 3});
  gang_->Ready(1);
  EXPECT_EQ(workers_[0]->starts, 0);
  EXPECT_EQ(gang_->Site(0).state, SiteState::Preparing);
  EXPECT_EQ(workers_[1]->starts, 1);
}

// Builds a rule in which sites wait for a press, with a limit of 3 failures in a row and no stop
// on failure.
LotRule Pressed(LotKind kind, uint32_t chips) {
  LotRule rule{kind, chips, false, 3};
  rule.pressDriven = true;
  return rule;
}

TEST_F(GangTest, PressDrivenSitesWaitForAPressAndEachPressStartsOneChipPerReadySite) {
  Make(4, Pressed(LotKind::UntilStopped, 0));
  AllReady();
  EXPECT_EQ(Starts(), 0) << "a ready site waits for the operator's press";
  // Press returns how many chips it started, not how many sites there are.
  EXPECT_EQ(gang_->Press(), 4u);
  for (const auto& w : workers_) EXPECT_EQ(w->starts, 1);
  for (size_t i = 0; i < 4; ++i) End(i, true);
  EXPECT_EQ(Starts(), 4) << "a finished chip does not start the next without a press";
  EXPECT_EQ(gang_->Site(0).state, SiteState::Idle);
  EXPECT_FALSE(gang_->Finished());
}

TEST_F(GangTest, APressWhileASiteStillProgramsSkipsThatSiteAndStartsTheOthers) {
  Make(3, Pressed(LotKind::UntilStopped, 0));
  AllReady();
  ASSERT_EQ(gang_->Press(), 3u);
  End(0, true);
  End(2, false);
  // Sites 0 and 2 are free, the failed one included, and site 1 is passed over.
  EXPECT_EQ(gang_->Press(), 2u);
  EXPECT_EQ(workers_[1]->starts, 1) << "the busy site is not given a second chip";
  End(1, true);
  EXPECT_EQ(workers_[1]->starts, 1) << "nor is the skipped press kept for later";
  EXPECT_EQ(workers_[0]->starts, 2);
  EXPECT_EQ(workers_[2]->starts, 2);
}

TEST_F(GangTest, OneTilesPressStartsOnlyThatSite) {
  struct Case {
    size_t site;
    bool busyFirst;
    bool starts;
  };
  for (const Case c : {Case{1, false, true}, Case{1, true, false}, Case{0, false, true}}) {
    Make(2, Pressed(LotKind::UntilStopped, 0));
    AllReady();
    if (c.busyFirst) {
      // The first press takes the site's chip, so the one under test finds it busy and must return
      // false.
      ASSERT_TRUE(gang_->PressSite(c.site));
    }
    const int before = Starts();
    EXPECT_EQ(gang_->PressSite(c.site), c.starts);
    EXPECT_EQ(Starts(), before + (c.starts ? 1 : 0));
    // With two sites numbered 0 and 1, subtracting from 1 gives the other one.
    EXPECT_EQ(workers_[1 - c.site]->starts, 0) << "the other site waits";
  }
}

TEST_F(GangTest, APressDrivenLotStopsExactlyAtItsSize) {
  struct Case {
    size_t sites;
    uint32_t lot;
  };
  // The last press has to start fewer chips than there are sites: 8 sites fill a lot of 20 with 8,
  // 8 and 4, and 4 sites fill a lot of 2 with a single press.
  for (const Case c : {Case{4, 20}, Case{4, 2}, Case{3, 10}, Case{8, 20}}) {
    Make(c.sites, Pressed(LotKind::Total, c.lot));
    AllReady();
    for (int press = 0; !gang_->Finished() && press < 100; ++press) {
      const size_t started = gang_->Press();
      EXPECT_LE(gang_->Good() + gang_->InProgress(), c.lot);
      EXPECT_GT(started, 0u) << "a press before the lot's end starts chips";
      // A result starts nothing in a press-driven gang, so one pass ends the chips of this press.
      for (size_t i = 0; i < c.sites; ++i) {
        if (workers_[i]->busy) End(i, true);
      }
    }
    EXPECT_TRUE(gang_->Finished());
    EXPECT_EQ(gang_->Good(), c.lot);
    EXPECT_EQ(Starts(), static_cast<int>(c.lot)) << "a chip started beyond the lot";
    EXPECT_EQ(gang_->Press(), 0u) << "a press after the lot starts nothing";
  }
}

TEST_F(GangTest, APressDrivenSiteThatFailsDoesNotHoldTheOthers) {
  Make(4, Pressed(LotKind::Total, 6));
  AllReady();
  ASSERT_EQ(gang_->Press(), 4u);
  End(1, false);
  for (size_t i : {0, 2, 3}) End(i, true);
  EXPECT_EQ(gang_->Site(1).lastOk, std::optional<bool>(false)) << "the failed socket stays marked";
  // Three of the 6 chips are good, so the press starts 3 chips for 4 waiting sites and one site
  // stays out. That must not be site 1; its cleared mark below shows that it was started.
  EXPECT_EQ(gang_->Press(), 3u) << "three chips make up the lot: site 1 repeats its failed chip";
  EXPECT_EQ(gang_->Site(1).lastOk, std::nullopt) << "its next chip clears the mark";
  for (size_t i = 0; i < 4; ++i) {
    if (workers_[i]->busy) End(i, true);
  }
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 6u);
  EXPECT_EQ(gang_->Failed(), 1u);
}

// The operator presses the moment the first socket is ready: every socket
// holds a fresh chip, and each is programmed once as its worker gets ready.
TEST_F(GangTest, APressWhileSitesPrepareProgramsEachOfThemOnceWhenItIsReady) {
  struct Case {
    LotKind kind;
    uint32_t lot;
    std::vector<size_t> readyAtPress;
    int startsAtPress;
    int startsWhenAllReady;
  };
  const Case cases[] = {
      {LotKind::UntilStopped, 0, {0}, 1, 4},
      {LotKind::UntilStopped, 0, {2, 3}, 2, 4},
      {LotKind::UntilStopped, 0, {}, 0, 4},
      {LotKind::Total, 20, {1}, 1, 4},
      // The lot's last chips go to the ready site first; no press waits beyond it.
      {LotKind::Total, 2, {3}, 1, 2},
  };
  for (const Case& c : cases) {
    Make(4, Pressed(c.kind, c.lot));
    for (const size_t site : c.readyAtPress) gang_->Ready(site);
    // Press reports the chips started now; presses kept for preparing sites are counted by
    // PressesWaiting. With only site 0 ready, 1 chip starts and 3 presses wait.
    EXPECT_EQ(gang_->Press(), static_cast<size_t>(c.startsAtPress));
    EXPECT_EQ(Starts(), c.startsAtPress);
    EXPECT_EQ(static_cast<int>(gang_->PressesWaiting()), c.startsWhenAllReady - c.startsAtPress);
    // A waiting press takes a place in the lot like a chip in progress. In the lot of 2 with site
    // 3 ready, 1 starts and 1 waits, and the other two sites get nothing. Without a lot, the 4
    // sites are the bound.
    EXPECT_LE(gang_->Good() + gang_->InProgress() + gang_->PressesWaiting(), c.kind == LotKind::Total ? c.lot : 4u);
    for (size_t site = 0; site < 4; ++site) {
      const bool ready = std::find(c.readyAtPress.begin(), c.readyAtPress.end(), site) != c.readyAtPress.end();
      if (!ready) gang_->Ready(site);
    }
    EXPECT_EQ(Starts(), c.startsWhenAllReady) << "each pressed socket programs once";
    EXPECT_EQ(gang_->PressesWaiting(), 0u);
    for (size_t site = 0; site < 4; ++site) {
      EXPECT_FALSE(gang_->Site(site).pressWaiting);
      EXPECT_LE(workers_[site]->starts, 1) << "site " << site;
      if (workers_[site]->busy) End(site, true);
    }
    // A second Ready (a writer plugged in again) starts nothing without a press.
    for (size_t site = 0; site < 4; ++site) gang_->Ready(site);
    EXPECT_EQ(Starts(), c.startsWhenAllReady);
  }
}

TEST_F(GangTest, APressWaitsOnlyForPreparingSitesAndNotWhenTheSettingIsOff) {
  struct Case {
    bool waits;
    int startsWhenReady;
    bool tileShowsIt;
  };
  for (const Case c : {Case{true, 1, true}, Case{false, 0, false}}) {
    LotRule rule = Pressed(LotKind::UntilStopped, 0);
    rule.pressWaitsForPreparing = c.waits;
    Make(3, rule);
    gang_->Ready(0);
    gang_->Ready(2);
    // Leaves the three sites in three different states, so that one press meets each of them.
    ASSERT_EQ(gang_->PressSite(2), true);
    // Site 0 ready, site 1 preparing, site 2 programming.
    EXPECT_EQ(gang_->Press(), 1u);
    EXPECT_EQ(gang_->Site(1).pressWaiting, c.tileShowsIt);
    EXPECT_FALSE(gang_->Site(2).pressWaiting) << "a socket still programming keeps its chip for the next press";
    gang_->Ready(1);
    // With the setting off, the press is forgotten, and getting ready later starts nothing.
    EXPECT_EQ(workers_[1]->starts, c.startsWhenReady);
    End(2, true);
    EXPECT_EQ(workers_[2]->starts, 1);
  }
}

TEST_F(GangTest, AnUnpluggedSiteLosesItsWaitingPress) {
  struct Case {
    bool unplugBeforePress;
  };
  // The unplugging comes once after the press, which must drop the waiting press, and once before
  // it, when the press must not be kept at all.
  for (const Case c : {Case{false}, Case{true}}) {
    Make(2, Pressed(LotKind::UntilStopped, 0));
    gang_->Ready(0);
    if (c.unplugBeforePress) gang_->Unplugged(1);
    EXPECT_EQ(gang_->Press(), 1u);
    if (!c.unplugBeforePress) {
      EXPECT_TRUE(gang_->Site(1).pressWaiting);
      gang_->Unplugged(1);
    }
    EXPECT_FALSE(gang_->Site(1).pressWaiting) << "the socket's chip may have been taken out with the writer";
    EXPECT_EQ(gang_->PressesWaiting(), 0u);
    gang_->Ready(1);
    EXPECT_EQ(workers_[1]->starts, 0) << "plugged in again, it waits for the next press";
    EXPECT_EQ(gang_->Press(), 1u);
    EXPECT_EQ(workers_[1]->starts, 1);
  }
}

TEST_F(GangTest, CtrlCOrClosingWithAPressWaitingStartsNothingAndEndsTheGang) {
  struct Case {
    bool lost;  // the waiting site's worker went instead
  };
  for (const Case c : {Case{false}, Case{true}}) {
    Make(2, Pressed(LotKind::Total, 10));
    gang_->Ready(0);
    ASSERT_EQ(gang_->Press(), 1u);
    ASSERT_TRUE(gang_->Site(1).pressWaiting);
    if (c.lost) {
      // Losing the waiting site drops its press but ends nothing: site 0 is still there, with 9
      // chips of the lot to go.
      gang_->Lost(1);
      EXPECT_FALSE(gang_->Site(1).pressWaiting);
      End(0, true);
      EXPECT_FALSE(gang_->Finished()) << "site 0 programs on";
      continue;
    }
    gang_->Interrupt();
    EXPECT_FALSE(gang_->Site(1).pressWaiting);
    EXPECT_FALSE(gang_->Finished()) << "the chip in progress finishes first";
    End(0, true);
    EXPECT_TRUE(gang_->Finished());
    // A worker that gets ready after the gang has ended is given no chip, and by then it has been
    // told to finish exactly once.
    gang_->Ready(1);
    EXPECT_EQ(workers_[1]->starts, 0);
    EXPECT_EQ(workers_[1]->finishes, 1);
    EXPECT_EQ(gang_->Good(), 1u);
  }
}

TEST_F(GangTest, ADeclinedFirmwareUpdatePausesOnlyThatSiteAndCountsNothing) {
  Make(2, LotRule{LotKind::Total, 4, false, 3});
  AllReady();
  gang_->FirmwareAsked(0);
  EXPECT_TRUE(gang_->Site(0).firmwareQuestion);
  End(1, true);
  // A declined update ends the chip without a result, so the flag is cleared by hand rather than
  // through End.
  workers_[0]->busy = false;
  gang_->FirmwareDeclined(0);
  EXPECT_EQ(gang_->Site(0).state, SiteState::Paused);
  EXPECT_TRUE(gang_->Site(0).firmwareDeclined);
  EXPECT_FALSE(gang_->Site(0).firmwareQuestion);
  EXPECT_EQ(gang_->Site(0).failed, 0u) << "nothing was programmed, nothing counts";
  EXPECT_EQ(gang_->InProgress(), 1u) << "the declined chip is no longer in progress";
  End(1, true);
  // Site 1 now has 2 good chips and a third in progress, so one place of the lot of 4 is left. The
  // resumed site 0 takes it, which would fail if the declined chip still held a place.
  EXPECT_EQ(workers_[1]->starts, 3) << "the other site goes on";

  // Resumed, the site asks again; answered yes, its chip goes on.
  gang_->Resume(0);
  EXPECT_FALSE(gang_->Site(0).firmwareDeclined);
  EXPECT_EQ(workers_[0]->starts, 2);
  End(0, true);
  End(1, true);
  EXPECT_TRUE(gang_->Finished());
  EXPECT_EQ(gang_->Good(), 4u);
  // The declined chip leaves no trace in the outcome, unlike a failed chip or a lost site.
  EXPECT_EQ(gang_->Outcome(), GangOutcome::AllGood);
}

TEST_F(GangTest, AWriterPluggedInDuringTheGangBecomesASite) {
  struct Case {
    bool pressDriven;
    int startsWhenReady;
  };
  // A site that joins later follows the gang's rule: it starts by itself when ready, or waits for
  // a press.
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    LotRule rule{LotKind::UntilStopped, 0, false, 3};
    rule.pressDriven = c.pressDriven;
    Make(1, rule);
    AllReady();
    workers_.push_back(std::make_unique<FakeWorker>());
    // AddSite returns the new site's number, which follows the existing ones and matches the
    // fake's index in workers_.
    const size_t joined = gang_->AddSite(workers_.back().get());
    EXPECT_EQ(joined, 1u);
    EXPECT_EQ(gang_->SiteCount(), 2u);
    EXPECT_EQ(gang_->Site(joined).state, SiteState::Preparing);
    gang_->Ready(joined);
    EXPECT_EQ(workers_[joined]->starts, c.startsWhenReady);
    if (c.pressDriven) {
      EXPECT_TRUE(gang_->SiteReady(joined));
      EXPECT_TRUE(gang_->PressSite(joined));
    }
  }
}

}  // namespace
}  // namespace tesvar::gang
