/*
 * Runs a CycleDesk over a real Supervisor and SupervisedGang, with the workers and the records
 * faked. A START line goes through ParseCommand to the desk, which asks the records about the
 * cycle, starts chips through the gang and answers through its sink. Finish plays the end of a
 * chip: the record is written first, then the supervisor, then the desk is told, and Settle comes
 * last. SessionTest puts a ClientSession in front, which cuts raw bytes into lines and asks for
 * the token.
 */
#include "handler/cycle_desk.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/utf8_text.h"
#include "handler/client_session.h"
#include "handler/supervised_gang.h"
#include "invariant.h"

namespace tesvar::handler {
namespace {

// A worker that remembers the chips it was told to program; the test
// answers for it.
struct FakeWorker final : gang::SitePort {
  // Copies the cycle at the moment of starting, so it must have been set before this call. Finish
  // reads the copy back to know which cycle a chip's record belongs to.
  bool StartChip() override {
    if (gone) return false;
    chips.push_back(cycle);
    return true;
  }
  void Finish() override {}
  std::string cycle;               // the cycle its next chip belongs to
  std::vector<std::string> chips;  // the cycle of each chip it started
  bool gone = false;
};

// Sites of a press-driven gang, as the handler's front end builds them, and
// records that keep each chip's cycle as the sites' records do.
class DeskTest : public ::testing::Test {
 protected:
  // Builds from the workers up to the desk, as the later objects take references to the earlier
  // ones. The sites are reported ready last, when the whole chain and the sink are in place.
  void Make(size_t count) {
    gang::LotRule rule;
    rule.pressDriven = true;
    std::vector<gang::SitePort*> ports;
    for (size_t i = 0; i < count; ++i) {
      // Held by pointer so that a worker keeps its address while the vector grows; the raw
      // pointers in ports depend on that.
      workers_.push_back(std::make_unique<FakeWorker>());
      ports.push_back(workers_.back().get());
    }
    supervisor_ = std::make_unique<gang::Supervisor>(rule, ports);
    // Sites count from 0 in the supervisor and from 1 in names and replies, so site 0 is Writer 1.
    // The second callback hands a worker its cycle ahead of StartChip.
    gang_ = std::make_unique<SupervisedGang>(
        *supervisor_, [](size_t site) { return "Writer " + std::to_string(site + 1); },
        [this](size_t site, const std::string& cycle) { workers_[site]->cycle = cycle; });
    desk_ = std::make_unique<CycleDesk>(
        *gang_,
        [this](const std::string& cycle, std::vector<records::CycleChip>& chips) {
          // A failed read is not the same as an empty one: no chips means that the cycle never
          // ran, while a failure leaves that open.
          if (recordsDown_) return records::StoreStatus::Failure(records::StoreCode::Unavailable, "file held");
          chips.clear();
          // The inner map is keyed by site number, so chips come back in site order whatever order
          // they ended in. An unknown cycle gives an empty list.
          for (const auto& [site, chip] : records_[cycle]) chips.push_back(chip);
          return records::StoreStatus::Success();
        },
        "1.2.3");
    desk_->SetSink([this](const std::string& line) { replies_.push_back(line); });
    for (size_t i = 0; i < count; ++i) supervisor_->Ready(i);
  }

  // Clears the replies first, so what it returns was caused by this one command. A line that does
  // not parse fails the test and never reaches the desk.
  std::vector<std::string> Say(const std::string& line) {
    replies_.clear();
    const ParsedCommand parsed = ParseCommand(line, workers_.size());
    EXPECT_TRUE(parsed.command.has_value()) << line;
    if (parsed.command) desk_->Handle(*parsed.command);
    return replies_;
  }

  // The site's chip ends as its worker reports it: recorded first, then said.
  std::vector<std::string> Finish(size_t site, bool ok, const std::string& serial) {
    replies_.clear();
    // The site must have started a chip, since back() on an empty vector is undefined.
    const std::string& cycle = workers_[site]->chips.back();
    records::CycleChip chip{static_cast<uint32_t>(site + 1), ok ? records::RunResult::Ok : records::RunResult::Failed,
                            serial, ok ? 0u : 0x12014u, ok ? "" : "Chip not found"};
    if (!cycle.empty()) records_[cycle][chip.site] = chip;
    // The supervisor hears of the end before the desk does, and Settle runs when both know the
    // outcome. The DONE line is expected after the cycle's last RESULT.
    supervisor_->ChipDone(site, gang::ChipResult{ok, tesvar::FromUtf8(serial), chip.error});
    desk_->ChipDone(site, ChipOutcome{ok, serial, chip.error, chip.message});
    desk_->Settle();
    return replies_;
  }

  // Counts chips started, finished or not, over all sites. A refused or repeated command must
  // leave this number as it was.
  size_t Chips() const {
    size_t chips = 0;
    for (const auto& w : workers_) chips += w->chips.size();
    return chips;
  }

  // Members are destroyed in reverse order, so the desk goes before the gang, the gang before the
  // supervisor and the supervisor before the workers it points to. Keep this order.
  std::vector<std::unique_ptr<FakeWorker>> workers_;
  std::unique_ptr<gang::Supervisor> supervisor_;
  std::unique_ptr<SupervisedGang> gang_;
  std::unique_ptr<CycleDesk> desk_;
  std::map<std::string, std::map<uint32_t, records::CycleChip>> records_;
  bool recordsDown_ = false;
  std::vector<std::string> replies_;
};

using Lines = std::vector<std::string>;

TEST_F(DeskTest, ACycleProgramsOneChipPerSiteAndARepeatProgramsNothing) {
  Make(2);
  EXPECT_EQ(Say("HELLO"), Lines{"TESVAR 1.2.3 SITES 2"});
  EXPECT_EQ(Say("SITES"), (Lines{"SITE 1 Writer_1 ready", "SITE 2 Writer_2 ready", "END"}));
  EXPECT_EQ(Say("START c1 ALL"), Lines{"ACK c1"});
  EXPECT_EQ(workers_[0]->chips, Lines{"c1"});
  EXPECT_EQ(workers_[1]->chips, Lines{"c1"});
  EXPECT_EQ(Say("STATUS"), Lines{"BUSY c1"});
  // While c1 runs, repeating its START is answered BUSY like a question about it; a START for
  // another cycle is an error.
  EXPECT_EQ(Say("START c1 ALL"), Lines{"BUSY c1"});
  EXPECT_EQ(Say("RESULT? c1"), Lines{"BUSY c1"});
  const Lines other = Say("START c2 ALL");
  ASSERT_EQ(other.size(), 1u);
  // Searching backwards from position 0 can match at the start alone, so this fixes the error
  // number and leaves the wording free.
  EXPECT_EQ(other[0].rfind("ERR 6 ", 0), 0u) << other[0];
  // Results are sent as chips end, so site 2 comes first here. The DONE after the last one counts
  // one good and one failed chip.
  EXPECT_EQ(Finish(1, true, "101"), Lines{"RESULT c1 2 OK 101"});
  EXPECT_EQ(Finish(0, false, "100"), (Lines{"RESULT c1 1 FAIL 12014 Chip not found", "DONE c1 1 1"}));
  EXPECT_EQ(Say("STATUS"), Lines{"READY"});
  // The repeat is answered from the records, hence in site order and not in the order the chips
  // ended.
  const Lines answered = {"ACK c1", "RESULT c1 1 FAIL 12014 Chip not found", "RESULT c1 2 OK 101", "DONE c1 1 1"};
  EXPECT_EQ(Say("START c1 ALL"), answered);
  // The cycle-id alone decides that this is a repeat: a different site list and a lower-case
  // command change nothing.
  EXPECT_EQ(Say("start c1 2"), answered);
  EXPECT_INVARIANT_EQ(Chips(), 2u);
  EXPECT_EQ(Say("RESULT? c1"), Lines(answered.begin() + 1, answered.end()));
  EXPECT_EQ(Say("RESULT? c9"), Lines{"UNKNOWN c9"});
  EXPECT_EQ(Say("START c2 2"), Lines{"ACK c2"});
  EXPECT_EQ(workers_[1]->chips, (Lines{"c1", "c2"}));
  EXPECT_EQ(Finish(1, true, "102"), (Lines{"RESULT c2 2 OK 102", "DONE c2 1 0"}));
  EXPECT_INVARIANT_EQ(Chips(), 3u);
}

// A socket that cannot program leaves the others to go on.
TEST_F(DeskTest, ASiteThatCannotProgramIsLeftOutAndTheOthersGoOn) {
  Make(3);
  supervisor_->PressSite(1);
  // Three failures in a row pause the site under the default LotRule. A press starts the next chip
  // after the first two failures, and none follows the third.
  for (int i = 0; i < 3; ++i) {
    supervisor_->ChipDone(1, gang::ChipResult{false, u"7", 1});
    if (i < 2) supervisor_->PressSite(1);
  }
  ASSERT_EQ(supervisor_->Site(1).state, gang::SiteState::Paused);
  // Chips started by the presses are already in this count, so START must add two: one on site 1
  // and one on site 3.
  const size_t before = Chips();
  EXPECT_EQ(Say("STATUS"), Lines{"PAUSED 2"});
  EXPECT_EQ(Say("SITES")[1], "SITE 2 Writer_2 paused");
  EXPECT_EQ(Say("START c1 ALL"), Lines{"ACK c1"});
  EXPECT_EQ(Chips(), before + 2);
  EXPECT_EQ(Finish(0, true, "1"), Lines{"RESULT c1 1 OK 1"});
  EXPECT_EQ(Finish(2, true, "2"), (Lines{"RESULT c1 3 OK 2", "DONE c1 2 0"}));
  const Lines refused = Say("START c2 2");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "ERR 12 no site named can program now: 2 paused");
  // Site 1 is not paused, so there is nothing to resume and the command is refused.
  EXPECT_EQ(Say("RESUME 1").front().rfind("ERR 14 ", 0), 0u);
  EXPECT_EQ(Say("RESUME 2"), Lines{"RESUMED 2"});
  EXPECT_EQ(Say("STATUS"), Lines{"READY"});
  // Nothing was programmed under the refused cycle: it may run now.
  EXPECT_EQ(Say("START c2 2"), Lines{"ACK c2"});
}

TEST_F(DeskTest, RecordsThatCannotBeReadStartNothing) {
  Make(2);
  // Without the records the desk cannot tell whether c1 has already run, and starting it could
  // program the same cycle twice.
  recordsDown_ = true;
  const Lines refused = Say("START c1 ALL");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind("ERR 11 ", 0), 0u) << refused[0];
  EXPECT_EQ(Say("RESULT? c1")[0].rfind("ERR 11 ", 0), 0u);
  EXPECT_INVARIANT_EQ(Chips(), 0u);
}

// Without a client the cycle goes on; the next one reads it.
TEST_F(DeskTest, ACycleWhoseClientWentEndsAndIsReadByTheNextClient) {
  Make(2);
  EXPECT_EQ(Say("START c1 ALL"), Lines{"ACK c1"});
  // No sink means no client. The results then reach nobody directly, and the RESULT? below has to
  // find them in the records.
  desk_->SetSink(nullptr);
  Finish(0, true, "10");
  Finish(1, true, "11");
  EXPECT_FALSE(desk_->RunningCycle().has_value());
  desk_->SetSink([this](const std::string& line) { replies_.push_back(line); });
  EXPECT_EQ(Say("RESULT? c1"), (Lines{"RESULT c1 1 OK 10", "RESULT c1 2 OK 11", "DONE c1 2 0"}));
}

// A chip that went back unbegun has no result; a lost site's chip without
// outcome is a failure whose serial number is spent.
TEST_F(DeskTest, ChipsWithoutAResultLeaveTheCycleAndUnknownOnesFail) {
  Make(3);
  EXPECT_EQ(Say("START c1 ALL"), Lines{"ACK c1"});
  replies_.clear();
  // Site 1's chip was never reported as started, so it drops out without a RESULT and counts as
  // neither good nor failed in the final DONE.
  supervisor_->Unplugged(0);
  desk_->Settle();
  EXPECT_TRUE(replies_.empty());
  // Once the chip has begun with serial 21, losing the site leaves its outcome open. The cycle
  // waits for Ended, even after site 3 has its result.
  supervisor_->ChipStarted(1, u"21");
  supervisor_->Lost(1);
  desk_->Settle();
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(Finish(2, true, "22"), Lines{"RESULT c1 3 OK 22"});
  replies_.clear();
  ASSERT_TRUE(supervisor_->Ended(1));
  // The last field marks the outcome as unknown. The reply then carries ffffffff in place of the
  // error 0 given here and names the spent serial.
  desk_->ChipDone(1, ChipOutcome{false, "21", 0, "", true});
  desk_->Settle();
  EXPECT_EQ(replies_, (Lines{"RESULT c1 2 FAIL ffffffff outcome unknown, serial 21 spent", "DONE c1 1 1"}));
}

TEST_F(DeskTest, QuitEndsAfterTheChipsInProgressAndStartsNoOther) {
  Make(2);
  EXPECT_EQ(Say("START c1 1"), Lines{"ACK c1"});
  EXPECT_EQ(Say("QUIT"), Lines{"BYE"});
  EXPECT_TRUE(desk_->QuitAsked());
  // The chip of c1 is still in progress, so the gang is not finished yet. Its RESULT and DONE are
  // still sent after BYE.
  EXPECT_FALSE(supervisor_->Finished());
  EXPECT_EQ(Say("START c2 2")[0].rfind("ERR 13 ", 0), 0u);
  EXPECT_EQ(Finish(0, true, "5"), (Lines{"RESULT c1 1 OK 5", "DONE c1 1 0"}));
  EXPECT_TRUE(supervisor_->Finished());
  EXPECT_INVARIANT_EQ(Chips(), 1u);
}

class SessionTest : public DeskTest {
 protected:
  // The open argument is what the session's Feed must return: false means that the connection is
  // to be closed.
  std::vector<std::string> Feed(ClientSession& session, const std::string& bytes, bool open = true) {
    replies_.clear();
    EXPECT_EQ(session.Feed(bytes), open) << bytes.substr(0, 40);
    return replies_;
  }
};

TEST_F(SessionTest, LinesEndWithLfOrCrLfAndComeInAnyPieces) {
  Make(2);
  ClientSession session(*desk_, 2, "");
  EXPECT_EQ(Feed(session, "HEL"), Lines{});
  EXPECT_EQ(Feed(session, "LO\r"), Lines{});
  // One piece may finish a line, hold a whole one and begin a third. The beginning is kept until
  // the next piece completes it.
  EXPECT_EQ(Feed(session, "\nSTATUS\nSTA"), (Lines{"TESVAR 1.2.3 SITES 2", "READY"}));
  EXPECT_EQ(Feed(session, "TUS\r\n"), Lines{"READY"});
  EXPECT_EQ(session.LastCommand(), "STATUS");
  // Binary bytes are refused and the connection goes on.
  const Lines binary = Feed(session, std::string("\x16\x03\x01\x00\xff\n", 6));
  // The six bytes, a zero byte among them, make one line and so get a single ERR.
  ASSERT_EQ(binary.size(), 1u);
  EXPECT_EQ(binary[0].rfind("ERR 8 ", 0), 0u);
  EXPECT_EQ(Feed(session, "BOGUS\n")[0].rfind("ERR 1 ", 0), 0u);
  EXPECT_EQ(Feed(session, "STATUS\n"), Lines{"READY"});
  EXPECT_EQ(Feed(session, "QUIT\n", false), Lines{"BYE"});
}

// However the bytes come, a line longer than the limit ends the connection
// after its ERR, before it is taken, and nothing more is read.
TEST_F(SessionTest, ALineOverTheLimitEndsTheConnectionAfterItsErr) {
  Make(2);
  for (const bool inPieces : {false, true}) {
    ClientSession session(*desk_, 2, "");
    // The first line is 12 + 300 = 312 bytes, over the limit of 256. A valid START follows in the
    // same bytes and must not run either.
    const std::string line = "START c1 ALL" + std::string(300, ' ') + "\nSTART c2 ALL\n";
    replies_.clear();
    bool open = true;
    if (inPieces) {
      // Pieces of 7 bytes make the limit pass in the middle of the line, before its line feed has
      // arrived.
      for (size_t i = 0; i < line.size() && open; i += 7) open = session.Feed(line.substr(i, 7));
    } else {
      open = session.Feed(line);
    }
    EXPECT_FALSE(open);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].rfind("ERR 7 ", 0), 0u) << replies_[0];
    EXPECT_FALSE(session.Feed("STATUS\n"));
    EXPECT_INVARIANT_EQ(Chips(), 0u);
  }
  ClientSession exact(*desk_, 2, "");
  // 6 + 250 = 256 bytes is the longest line accepted; the CR LF at its end is not counted.
  EXPECT_EQ(Feed(exact, "STATUS" + std::string(250, ' ') + "\r\n"), Lines{"READY"});
}

TEST_F(SessionTest, AnAddressWithATokenAsksForItFirst) {
  Make(2);
  const std::string token = "7vQbN2xk9LmP4rTs8WdY";
  // Tries another command, a token one character too long, one with its last character changed,
  // and AUTH without a token.
  for (const std::string& first : Lines{"HELLO\n", "AUTH " + token + "x\n", "AUTH 7vQbN2xk9LmP4rTs8WdX\n", "AUTH\n"}) {
    ClientSession session(*desk_, 2, token);
    // The START after the refused line comes in the same bytes, so the session has to stop reading
    // at once for no chip to start.
    const Lines refused = Feed(session, first + "START c1 ALL\n", false);
    ASSERT_EQ(refused.size(), 1u) << first;
    EXPECT_EQ(refused[0].rfind("ERR 9 ", 0), 0u) << first;
  }
  EXPECT_INVARIANT_EQ(Chips(), 0u);
  ClientSession session(*desk_, 2, token);
  EXPECT_EQ(Feed(session, "AUTH " + token + "\r\nSTATUS\n"), (Lines{"OK", "READY"}));
  EXPECT_EQ(session.LastCommand(), "STATUS");
}

// A prefix is not a match, whichever of the two texts is the shorter.
TEST(HandlerTokens, SameTokenComparesWholeTexts) {
  EXPECT_TRUE(SameToken("abc", "abc"));
  EXPECT_FALSE(SameToken("abc", "abd"));
  EXPECT_FALSE(SameToken("abc", "abcd"));
  EXPECT_FALSE(SameToken("abcd", "abc"));
  EXPECT_FALSE(SameToken("", "a"));
}

}  // namespace
}  // namespace tesvar::handler
