#pragma once
// A store whose records are made up as they are read, in time and id order,
// so that a test reads a lot of any size without writing it first, sees how
// many records a reader has taken so far, and can make a read fail.
#include <cstdio>
#include <optional>
#include <string>

#include "record_fixtures.h"
#include "records/record_store.h"

namespace tesvar::records {

class GeneratedRecords final : public RecordStore {
 public:
  // `count` records on 2024-05-01 from 08:00 UTC, `sameTime` of them at each
  // moment; every fifth failed, every seventh without outcome, serials in
  // steps of one with a gap after each hundred.
  explicit GeneratedRecords(size_t count, size_t sameTime = 1) : count_(count), sameTime_(sameTime) {}

  static std::string TimeOf(size_t index, size_t sameTime) {
    const size_t second = index / sameTime;
    char text[32];
    std::snprintf(text, sizeof text, "2024-05-01T%02zu:%02zu:%02zu.000Z", 8 + second / 3600, second / 60 % 60,
                  second % 60);
    return text;
  }

  Record Make(size_t index) const {
    Record r;
    r.id = static_cast<RecordId>(index + 1);
    r.attempt = MakeAttempt(0xC0DE, 1000 + index + index / 100, TimeOf(index, sameTime_));
    if (index % 7 != 6) r.outcome = index % 5 == 4 ? FailedOutcome() : OkOutcome();
    return r;
  }

  size_t read = 0;                 // records handed to visitors so far
  std::optional<size_t> failAfter;  // a read past this many records fails

  StoreStatus ForEachRecord(const std::string& fromUtc, const RecordVisitor& visit) override {
    for (size_t i = 0; i < count_; ++i) {
      const Record r = Make(i);
      if (r.attempt.timeUtc < fromUtc) continue;
      if (failAfter && read >= *failAfter) return StoreStatus::Failure(StoreCode::Unavailable, "server gone");
      ++read;
      if (!visit(r)) break;
    }
    return StoreStatus::Success();
  }

  std::string Location() const override { return "generated"; }
  StoreStatus BeginAttempt(const Attempt&, RecordId&) override { return Refused(); }
  StoreStatus BeginUnlessProgrammed(const Attempt&, RecordId&, std::optional<ProgrammedChip>&) override {
    return Refused();
  }
  StoreStatus FinishAttempt(RecordId, const Outcome&) override { return Refused(); }
  StoreStatus FindProgrammed(uint64_t, uint64_t, std::optional<ProgrammedChip>&) override { return Refused(); }
  StoreStatus ChipsOfCycle(const std::string&, std::vector<CycleChip>&) override { return Refused(); }
  StoreStatus NextFreeSerial(uint64_t, uint64_t, uint64_t&) override { return Refused(); }
  StoreStatus CountOkChips(const std::string&, const std::string&, const std::string&, uint64_t&) override {
    return Refused();
  }
  StoreStatus AddAuditEvent(const AuditEvent&) override { return Refused(); }
  StoreStatus ForEachAuditEvent(const std::string&, const AuditVisitor&) override { return Refused(); }
  StoreStatus LatestPerSite(std::vector<SiteLatest>&) override { return Refused(); }
  StoreStatus CountPerSite(const std::vector<std::string>&, bool, std::vector<SiteCount>&) override {
    return Refused();
  }
  StoreStatus CountFailures(const std::string&, const std::string&, std::vector<FailureTally>&) override {
    return Refused();
  }
  StoreStatus TallySerials(size_t, std::vector<SerialTally>&) override { return Refused(); }
  StoreStatus LatestFolders(std::vector<StationFolder>&) override { return Refused(); }
  StoreStatus LatestAuditEvents(size_t, std::vector<AuditEvent>&) override { return Refused(); }

 private:
  static StoreStatus Refused() { return StoreStatus::Failure(StoreCode::Unavailable, "only reads records"); }

  size_t count_;
  size_t sameTime_;
};

}  // namespace tesvar::records
