/*
 * Answers a client's commands and runs one programming cycle at a time over the gang's sites.
 * Start looks the cycle id up in the records, then starts chips and keeps the sites still owed a
 * result in pending_. ChipDone and Settle take sites out of that list, and DONE goes out when it
 * is empty. Sites count from 1 in commands and replies, but from 0 in pending_ and towards the
 * gang.
 */
#include "handler/cycle_desk.h"

#include <algorithm>

#include "records/record.h"

namespace tesvar::handler {
namespace {

ChipOutcome OutcomeOfRecord(const records::CycleChip& chip) {
  ChipOutcome outcome;
  outcome.ok = chip.result == records::RunResult::Ok;
  outcome.unknown = chip.result == records::RunResult::Unknown;
  outcome.serial = chip.serialText;
  outcome.error = chip.error;
  outcome.message = chip.message;
  return outcome;
}

std::string DoneLine(const std::string& cycleId, uint32_t good, uint32_t failed) {
  return "DONE " + cycleId + " " + std::to_string(good) + " " + std::to_string(failed);
}

}  // namespace

std::string ResultLine(const std::string& cycleId, uint32_t site, const ChipOutcome& outcome) {
  std::string line = "RESULT " + cycleId + " " + std::to_string(site) + " ";
  if (outcome.ok) return line + "OK " + AsciiField(outcome.serial, true);
  if (outcome.unknown) {
    // The record counts it as programmed: its serial number is never given again.
    return line + "FAIL " + records::ErrorText(kUnknownOutcomeError) + " outcome unknown, serial " +
           AsciiField(outcome.serial, true) + " spent";
  }
  line += "FAIL " + records::ErrorText(outcome.error);
  if (!outcome.message.empty()) line += " " + AsciiField(outcome.message, false);
  return line;
}

CycleDesk::CycleDesk(HandlerGang& gang, CycleLookup lookup, std::string version)
    : gang_(gang), lookup_(std::move(lookup)), version_(std::move(version)) {}

void CycleDesk::Reply(const std::string& line) const {
  if (sink_) sink_(line);
}

void CycleDesk::Handle(const Command& command) {
  switch (command.kind) {
    case CommandKind::Hello:
      Reply("TESVAR " + version_ + " SITES " + std::to_string(gang_.SiteCount()));
      return;
    case CommandKind::Sites:
      for (size_t i = 0; i < gang_.SiteCount(); ++i) {
        Reply("SITE " + std::to_string(i + 1) + " " + AsciiField(gang_.SiteName(i), true) + " " +
              std::string(ConditionName(gang_.Condition(i))));
      }
      Reply("END");
      return;
    case CommandKind::Start: Start(command); return;
    case CommandKind::ResultOf: AnswerResultOf(command.cycleId); return;
    case CommandKind::Status: Status(); return;
    case CommandKind::Resume: {
      // Relies on the command naming at least one site, numbered from 1; the desk does not check
      // this itself.
      const uint32_t site = command.sites.front();
      if (!gang_.Resume(site - 1)) {
        Reply(ErrLine(ErrorCode::SiteNotPaused, "site " + std::to_string(site) + " is not paused"));
        return;
      }
      Reply("RESUMED " + std::to_string(site));
      return;
    }
    case CommandKind::Quit:
      // From here Start refuses new cycles, but an id found in the records is still answered,
      // because that lookup comes before the quit_ check.
      quit_ = true;
      gang_.Stop();
      Reply("BYE");
      return;
    case CommandKind::Auth:
      // Asked again, or where no token is asked: nothing changes.
      Reply("OK");
      return;
  }
}

void CycleDesk::Start(const Command& command) {
  const std::string& id = command.cycleId;
  // Comes before the lookup: if the records already held some of this cycle's chips, a replay
  // would send DONE too early.
  if (running_ == id) {
    Reply("BUSY " + id);
    return;
  }
  // Before anything is programmed: a cycle that ran is answered, never run again.
  bool failed = false;
  // Either way the reply has been sent. A failed lookup also stops the start, since a repeat could
  // not be told from a new cycle.
  if (ReplayFromRecords(id, true, failed) || failed) return;
  if (quit_) {
    Reply(ErrLine(ErrorCode::Stopping, "the station is ending after the chips in progress"));
    return;
  }
  if (running_) {
    Reply(ErrLine(ErrorCode::OtherCycleRunning, "cycle " + *running_ + " is running; wait for its DONE"));
    return;
  }
  std::vector<uint32_t> named = command.sites;
  if (command.allSites) {
    named.clear();
    for (size_t i = 0; i < gang_.SiteCount(); ++i) named.push_back(static_cast<uint32_t>(i + 1));
  }
  // A site that cannot program now is left out; the others go on.
  std::string notReady;
  // pending_ is empty at this point, because running_ is reset only once the last site has left
  // it.
  for (const uint32_t site : named) {
    const SiteCondition condition = gang_.Condition(site - 1);
    if (condition == SiteCondition::Ready && gang_.StartChip(site - 1, id)) {
      pending_.push_back(site - 1);
      continue;
    }
    // The condition is asked again, as StartChip may have refused a site that was ready a moment
    // before.
    notReady += (notReady.empty() ? "" : ", ") + std::to_string(site) + " " +
                std::string(ConditionName(gang_.Condition(site - 1)));
  }
  if (pending_.empty()) {
    Reply(ErrLine(ErrorCode::NoSiteReady, "no site named can program now: " + notReady));
    return;
  }
  // Set only after at least one chip has started, so a refused start leaves no cycle running.
  running_ = id;
  good_ = 0;
  failed_ = 0;
  Reply("ACK " + id);
}

// True means the records held the cycle and it was answered in full. False with failed set means
// an error was sent; false without it means the id is not in the records and nothing was sent.
bool CycleDesk::ReplayFromRecords(const std::string& cycleId, bool withAck, bool& failed) {
  std::vector<records::CycleChip> chips;
  const records::StoreStatus status = lookup_(cycleId, chips);
  failed = !status.Ok();
  if (failed) {
    Reply(ErrLine(ErrorCode::RecordsUnavailable,
                  "the records cannot be read, nothing was programmed (" + status.reason + ")"));
    return false;
  }
  if (chips.empty()) return false;
  if (withAck) Reply("ACK " + cycleId);
  uint32_t good = 0, bad = 0;
  for (const records::CycleChip& chip : chips) {
    const ChipOutcome outcome = OutcomeOfRecord(chip);
    // An unknown outcome counts as bad: chips Ok, Ok and Unknown of cycle C1 end with "DONE C1 2
    // 1".
    ++(outcome.ok ? good : bad);
    Reply(ResultLine(cycleId, chip.site, outcome));
  }
  Reply(DoneLine(cycleId, good, bad));
  return true;
}

void CycleDesk::AnswerResultOf(const std::string& cycleId) {
  if (running_ == cycleId) {
    Reply("BUSY " + cycleId);
    return;
  }
  bool failed = false;
  if (!ReplayFromRecords(cycleId, false, failed) && !failed) Reply("UNKNOWN " + cycleId);
}

void CycleDesk::Status() {
  if (running_) {
    Reply("BUSY " + *running_);
    return;
  }
  std::vector<uint32_t> paused;
  for (size_t i = 0; i < gang_.SiteCount(); ++i) {
    if (gang_.Condition(i) == SiteCondition::Paused) paused.push_back(static_cast<uint32_t>(i + 1));
  }
  // Only paused sites are listed; with none paused the answer is READY, whatever other condition
  // the sites are in.
  Reply(paused.empty() ? std::string("READY") : "PAUSED " + SiteListText(paused));
}

void CycleDesk::ChipDone(size_t site, const ChipOutcome& outcome) {
  const auto at = std::find(pending_.begin(), pending_.end(), site);
  // A result for a site that is not pending, such as a second report of the same chip, is dropped,
  // so each started chip is counted at most once.
  if (!running_ || at == pending_.end()) return;
  pending_.erase(at);
  ++(outcome.ok ? good_ : failed_);
  Reply(ResultLine(*running_, static_cast<uint32_t>(site + 1), outcome));
  EndCycleIfDone();
}

void CycleDesk::Settle() {
  if (!running_) return;
  // Sites whose chip is no longer under way leave without a RESULT line and without being counted.
  // With three started, two good and one dropped here, the cycle ends with 2 good and 0 failed.
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](size_t site) { return !gang_.ChipUnderWay(site); }),
                 pending_.end());
  EndCycleIfDone();
}

void CycleDesk::EndCycleIfDone() {
  if (!running_ || !pending_.empty()) return;
  Reply(DoneLine(*running_, good_, failed_));
  // Reset after the DONE line, which still needs the id; from here Start accepts a new cycle.
  running_.reset();
}

}  // namespace tesvar::handler
