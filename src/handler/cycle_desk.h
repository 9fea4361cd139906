#pragma once
// The rules of an automated handler's cycles: a start programs one chip at
// each site named that can program now; a start whose cycle has run, even
// before the handler or the computer was started again, programs nothing
// and answers from the records; a cycle still running is busy. Single
// threaded, as the gang's supervisor: the front end feeds it the commands
// and the sites' outcomes one at a time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handler/handler_protocol.h"
#include "records/record_store.h"

namespace tesvar::handler {

// The gang as the desk drives it; sites are numbered from 0 here, from 1 on
// the line.
class HandlerGang {
 public:
  virtual ~HandlerGang() = default;
  virtual size_t SiteCount() const = 0;
  // One word: the SITES line's name.
  virtual std::string SiteName(size_t site) const = 0;
  virtual SiteCondition Condition(size_t site) const = 0;
  // One chip of the cycle at the site; false when it cannot start now.
  virtual bool StartChip(size_t site, const std::string& cycleId) = 0;
  // The site's chip has not given its result yet (a lost site's too, until
  // its worker is known to have ended).
  virtual bool ChipUnderWay(size_t site) const = 0;
  // False when the site is not paused.
  virtual bool Resume(size_t site) = 0;
  // The chips in progress finish; no other starts.
  virtual void Stop() = 0;
};

// The records' chips of a cycle (records::RecordStore::ChipsOfCycle).
using CycleLookup = std::function<records::StoreStatus(const std::string& cycleId, std::vector<records::CycleChip>& chips)>;
using ReplySink = std::function<void(const std::string& line)>;

// What a site's chip came to.
struct ChipOutcome {
  bool ok = false;
  std::string serial;  // as the project's format prints it
  uint32_t error = 0;
  std::string message;  // the writer's
  bool unknown = false;  // its worker ended before the outcome came: the serial number is spent
};

// The error number a chip without outcome shows in its FAIL line.
inline constexpr uint32_t kUnknownOutcomeError = 0xffffffffu;

class CycleDesk {
 public:
  CycleDesk(HandlerGang& gang, CycleLookup lookup, std::string version);

  // Where the replies go: the connected client, or nowhere (a cycle goes on
  // without one, and the next client asks RESULT?).
  void SetSink(ReplySink sink) { sink_ = std::move(sink); }
  void Reply(const std::string& line) const;

  void Handle(const Command& command);
  // A site's outcome, as the gang reports it.
  void ChipDone(size_t site, const ChipOutcome& outcome);
  // After each step of the gang: a site whose chip went back unprogrammed
  // (unplugged before it began, firmware update declined) leaves the cycle
  // without a RESULT line; the cycle's last site ends it with DONE.
  void Settle();

  const std::optional<std::string>& RunningCycle() const { return running_; }
  bool QuitAsked() const { return quit_; }

 private:
  void Start(const Command& command);
  void AnswerResultOf(const std::string& cycleId);
  // The cycle's lines from its records; false when the records had none.
  bool ReplayFromRecords(const std::string& cycleId, bool withAck, bool& failed);
  void Status();
  void EndCycleIfDone();

  HandlerGang& gang_;
  CycleLookup lookup_;
  std::string version_;
  ReplySink sink_;
  std::optional<std::string> running_;
  std::vector<size_t> pending_;  // the running cycle's sites without a result yet
  uint32_t good_ = 0;
  uint32_t failed_ = 0;
  bool quit_ = false;
};

// "RESULT <cycle> <site> OK <serial>" or "... FAIL <error> <message>".
std::string ResultLine(const std::string& cycleId, uint32_t site, const ChipOutcome& outcome);

}  // namespace tesvar::handler
