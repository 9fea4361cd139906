#include "core/run_records.h"

#include "common/utf8_text.h"
#include "records/csv_export.h"
#include "records/utc_time.h"

namespace tesvar::core {

void RunRecords::Configure(RecordSettings settings, StoreOpener opener, StationContext context) {
  settings_ = settings;
  opener_ = std::move(opener);
  context_ = std::move(context);
  store_.reset();
}

records::StationIdentity RunRecords::Identity() const {
  return records::StationIdentity{ToUtf8(context_.computer), ToUtf8(context_.folder), ToUtf8(context_.stationId),
                                  context_.session, ToUtf8(context_.site)};
}

records::StoreStatus RunRecords::Open() {
  if (store_) return records::StoreStatus::Success();
  if (!opener_) return records::StoreStatus::Failure(records::StoreCode::Unavailable, "no production records store");
  records::StoreStatus status = opener_(store_);
  if (!status.Ok()) store_.reset();
  return status;
}

records::StoreStatus RunRecords::Export(const std::string& fromUtc, const std::string& path) {
  if (records::StoreStatus status = Open(); !status.Ok()) return status;
  return records::ExportCsvFile(*store_, fromUtc, path);
}

std::pair<std::string, std::string> LocalDayUtcRange(std::chrono::system_clock::time_point now, int utcOffsetMinutes) {
  using namespace std::chrono;
  const minutes offset(utcOffsetMinutes);
  const auto localDayStart = floor<days>(now + offset);
  const auto utcStart = time_point_cast<system_clock::duration>(localDayStart - offset);
  return {records::UtcTimestampText(utcStart), records::UtcTimestampText(utcStart + days(1))};
}

}  // namespace tesvar::core
