/*
 * Serves a lot report or its CSV in steps, so that one long read of the store is split into
 * slices. Each call of Next reads up to kReportSliceRecords records and answers More, Done or
 * Failed. CsvStream appends lines as it goes, whereas HtmlStream only feeds its LotTally and
 * appends the whole page at the last slice.
 */
#include "dashboard/lot_streams.h"

#include "records/csv_export.h"

namespace tesvar::dashboard {

namespace {

using records::Record;

class CsvStream final : public ReplyStream {
 public:
  CsvStream(records::RecordStore& store, const LotFilter& filter) : filter_(filter), slices_(store, filter.fromUtc) {}

  StreamStep Next(std::string& piece) override {
    // Sent once, before the first slice, so that a lot without chips still yields a proper CSV
    // start.
    if (!started_) piece += records::CsvPreamble();
    started_ = true;
    bool done = false;
    const records::StoreStatus status = slices_.Next(
        kReportSliceRecords,
        [&](const Record& r) {
          if (!filter_.toUtc.empty() && r.attempt.timeUtc >= filter_.toUtc) return false;
          // A slice without a record of the lot adds no lines and may still return More, so an
          // empty piece does not mean the end.
          if (InLot(filter_, r)) piece += records::CsvLine(r);
          return true;
        },
        done);
    if (!status.Ok()) return StreamStep::Failed;
    return done ? StreamStep::Done : StreamStep::More;
  }

  HttpReply Refusal() const override { return RecordsUnavailable(); }

 private:
  LotFilter filter_;
  records::RecordSlices slices_;
  bool started_ = false;
};

class HtmlStream final : public ReplyStream {
 public:
  HtmlStream(records::RecordStore& store, const LotFilter& filter, const ReportLanguage& language,
             std::string fromDay, std::string toDay, std::string csvName)
      : tally_(filter), slices_(store, filter.fromUtc), language_(language), fromDay_(std::move(fromDay)),
        toDay_(std::move(toDay)), csvName_(std::move(csvName)) {}

  StreamStep Next(std::string& piece) override {
    bool done = false;
    const records::StoreStatus status =
        slices_.Next(kReportSliceRecords, [&](const Record& r) { return tally_.Add(r); }, done);
    if (!status.Ok()) return StreamStep::Failed;
    if (!done) return StreamStep::More;
    // Finish moves the figures out of the tally, so Next must not be called again after Done. The
    // CSV name is only printed in the page; the chips themselves come from LotCsvStream.
    piece += LotReportHtml(tally_.Finish(), language_, fromDay_, toDay_, csvName_);
    return StreamStep::Done;
  }

  HttpReply Refusal() const override { return RecordsUnavailable(); }

 private:
  LotTally tally_;
  records::RecordSlices slices_;
  // A copy, as the stream lives on after the call that made it.
  ReportLanguage language_;
  std::string fromDay_, toDay_, csvName_;
};

}  // namespace

// Both streams give this as their refusal; 503 tells the client that the condition is temporary.
HttpReply RecordsUnavailable() {
  HttpReply reply;
  reply.status = 503;
  reply.body = "503 The records cannot be read just now\n";
  return reply;
}

std::shared_ptr<ReplyStream> LotCsvStream(records::RecordStore& store, const LotFilter& filter) {
  return std::make_shared<CsvStream>(store, filter);
}

std::shared_ptr<ReplyStream> LotHtmlStream(records::RecordStore& store, const LotFilter& filter,
                                           const ReportLanguage& language, const std::string& fromDay,
                                           const std::string& toDay, const std::string& csvName) {
  return std::make_shared<HtmlStream>(store, filter, language, fromDay, toDay, csvName);
}

}  // namespace tesvar::dashboard
