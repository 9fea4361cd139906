#include "core/run_records.h"

#include "common/utf8_text.h"
#include "records/csv_export.h"
#include "common/utc_time.h"

namespace tesvar::core {

void RunRecords::Configure(RecordSettings settings, StoreOpener opener, StationContext context) {
  settings_ = settings;
  opener_ = std::move(opener);
  context_ = std::move(context);
  // A store opened under the earlier settings goes, so that the next Open uses the new opener.
  store_.reset();
}

records::StationIdentity RunRecords::Identity() const {
  return records::StationIdentity{ToUtf8(context_.computer), ToUtf8(context_.folder), ToUtf8(context_.stationId),
                                  context_.session, ToUtf8(context_.site)};
}

records::StoreStatus RunRecords::Open() {
  if (!store_) {
    if (!opener_) return records::StoreStatus::Failure(records::StoreCode::Unavailable, "no production records store");
    if (records::StoreStatus status = opener_(store_); !status.Ok()) {
      store_.reset();
      return status;
    }
    if (std::string notice = store_->OpeningNotice(); !notice.empty()) openingNotice_ = std::move(notice);
  }
  records::StoreStatus status = WritePending();
  if (!status.Ok()) Drop();
  return status;
}

records::StoreStatus RunRecords::Finish(const records::Outcome& outcome) {
  if (!attempt) return records::StoreStatus::Success();
  pending_.push_back(PendingOutcome{*attempt, outcome, claimedSerial, claimedCode});
  attempt.reset();
  claimedSerial.reset();
  if (!store_) return records::StoreStatus::Failure(records::StoreCode::Unavailable, "the records store closed");
  records::StoreStatus status = WritePending();
  if (!status.Ok()) Drop();
  return status;
}

records::StoreStatus RunRecords::WritePending() {
  while (!pending_.empty()) {
    const PendingOutcome& p = pending_.front();
    records::SerialAuthority* serials = store_->Serials();
    records::StoreStatus status = WriteOutcome(p, serials);
    // Only this station finishes its attempt: an outcome already there is
    // the earlier write, whose answer was lost.
    if (!status.Ok() && status.code != records::StoreCode::AlreadyFinished) return status;
    pending_.erase(pending_.begin());
  }
  return records::StoreStatus::Success();
}

// A failed chip's serial number goes to the next chip that starts, at any
// station of the store, so that a lot closes without gaps; with the setting
// off it stays with this station for its next try.
records::StoreStatus RunRecords::WriteOutcome(const PendingOutcome& p, records::SerialAuthority* serials) {
  if (!p.claimedSerial || serials == nullptr) return store_->FinishAttempt(p.id, p.outcome);
  if (p.outcome.ok) return serials->FinishClaimed(p.id, p.outcome, p.claimedCode, *p.claimedSerial, Identity());
  if (settings_.returnFailedSerials) {
    return serials->FinishReturned(p.id, p.outcome, p.claimedCode, *p.claimedSerial, Identity());
  }
  return store_->FinishAttempt(p.id, p.outcome);
}

records::StoreStatus RunRecords::Export(const std::string& fromUtc, const std::string& path) {
  if (records::StoreStatus status = Open(); !status.Ok()) return status;
  return records::ExportCsvFile(*store_, fromUtc, path);
}

records::StoreStatus RunRecords::Audit(bool engineer, const char* what, const Text& oldValue, const Text& newValue) {
  if (!Enabled()) return records::StoreStatus::Success();
  if (records::StoreStatus status = Open(); !status.Ok()) return status;
  records::AuditEvent event;
  event.timeUtc = UtcTimestampText(std::chrono::system_clock::now());
  event.computer = ToUtf8(context_.computer);
  event.user = ToUtf8(context_.user);
  event.folder = ToUtf8(context_.folder);
  event.stationId = ToUtf8(context_.stationId);
  event.engineer = engineer;
  event.what = what;
  event.oldValue = ToUtf8(oldValue);
  event.newValue = ToUtf8(newValue);
  records::StoreStatus status = store_->AddAuditEvent(event);
  if (!status.Ok()) Drop();
  return status;
}

std::pair<std::string, std::string> LocalDayUtcRange(std::chrono::system_clock::time_point now,
                                                     const records::LocalMidnightUtc& midnight) {
  const records::LocalMidnightUtc utcMidnight = [](const std::string& day) { return day + "T00:00:00.000Z"; };
  records::LocalDaySpan today =
      records::LocalDayHolding(UtcTimestampText(now), midnight ? midnight : utcMidnight);
  return {std::move(today.fromUtc), std::move(today.toUtc)};
}

}  // namespace tesvar::core
