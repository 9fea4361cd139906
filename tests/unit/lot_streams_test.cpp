/*
 * Checks the reply streams that send a lot as CSV or HTML in slices, together with the record
 * slicing, serial runs and range limit around them. Generated records stand in for a database, and
 * expected CSV is rebuilt from the same records with CsvPreamble and CsvLine. Drain calls Next
 * until a stream stops asking for more, so the number of pieces is the number of calls. The CSV
 * stream sends lines from its first call on, while the HTML stream only tallies until the last
 * call brings the whole report.
 */
#include "dashboard/lot_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "dashboard/request_check.h"
#include "dashboard/serial_spans.h"
#include "generated_records.h"
#include "records/csv_export.h"
#include "temp_folder.h"

namespace tesvar::dashboard {
namespace {

using records::GeneratedRecords;
using records::Record;

// The end is exclusive, so this is the first of May alone, and it takes in all generated records.
const LotFilter kWholeDay{"2024-05-01", "2024-05-02", "", std::nullopt};

// One text is enough, since the tests compare reports made with this same language or look for an
// element's id.
ReportLanguage English() { return ReportLanguage{"en", {{"IDS_LOT_TITLE", "Lot report"}}}; }

// What the stream sends, piece by piece, until it ends.
struct Sent {
  std::vector<std::string> pieces;
  StreamStep last = StreamStep::More;
  std::string All() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

// The piece of the last call is kept as well, even if that call failed. The loop relies on the
// stream to leave More at some point.
Sent Drain(ReplyStream& stream) {
  Sent sent;
  while (sent.last == StreamStep::More) {
    std::string piece;
    sent.last = stream.Next(piece);
    sent.pieces.push_back(piece);
  }
  return sent;
}

// With four records to a moment, a slice of 3 ends inside a group. Going on from the time alone
// would then repeat or skip records, which the check of the ids 1 to 103 would show.
TEST(RecordSlices, EverySliceSizeVisitsEachRecordOnceInOrder) {
  // Records that share a moment straddle the slices' ends.
  for (const size_t sameTime : {size_t{1}, size_t{4}}) {
    for (const size_t slice : {size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{1000}}) {
      SCOPED_TRACE("same time " + std::to_string(sameTime) + ", slice " + std::to_string(slice));
      GeneratedRecords store(103, sameTime);
      records::RecordSlices slices(store, "2024-05-01");
      std::vector<records::RecordId> ids;
      bool done = false;
      size_t calls = 0;
      // A slice of 1 needs at least 103 calls; the cap of 200 turns a stream that makes no
      // progress into a failure instead of a hang.
      while (!done && calls++ < 200) {
        size_t inSlice = 0;
        ASSERT_TRUE(slices.Next(slice, [&](const Record& r) { ids.push_back(r.id); ++inSlice; return true; }, done).Ok());
        EXPECT_LE(inSlice, slice);
      }
      ASSERT_TRUE(done);
      ASSERT_EQ(ids.size(), 103u);
      for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<records::RecordId>(i + 1));
    }
  }
}

TEST(LotStreams, CsvGoesOutSliceBySliceBeforeTheLastRecordIsRead) {
  const size_t count = 3 * kReportSliceRecords + 17;
  GeneratedRecords store(count, 3);
  const std::shared_ptr<ReplyStream> stream = LotCsvStream(store, kWholeDay);
  std::string first;
  ASSERT_EQ(stream->Next(first), StreamStep::More);
  // One slice is about a third of the records, so staying below half proves that the first piece
  // went out before the rest was read.
  EXPECT_LT(store.read, count / 2);
  EXPECT_EQ(first.rfind(records::CsvPreamble(), 0), 0u);
  EXPECT_GT(first.size(), records::CsvPreamble().size());

  // Drain carries on from the second piece, so the first one is put back in front for the
  // comparison below.
  Sent sent = Drain(*stream);
  ASSERT_EQ(sent.last, StreamStep::Done);
  std::string expected = records::CsvPreamble();
  size_t largestPiece = first.size();
  for (size_t i = 0; i < count; ++i) expected += records::CsvLine(store.Make(i));
  for (const std::string& p : sent.pieces) largestPiece = std::max(largestPiece, p.size());
  EXPECT_EQ(first + sent.All(), expected);
  // No piece holds much more than a slice of lines.
  EXPECT_LT(largestPiece, 2 * expected.size() / (count / kReportSliceRecords));
}

TEST(LotStreams, CsvKeepsToTheLotsDays) {
  GeneratedRecords store(50, 1);
  // 08:00:10 up to 08:00:20: the records 10 to 19.
  const LotFilter filter{"2024-05-01T08:00:10.000Z", "2024-05-01T08:00:20.000Z", "", std::nullopt};
  Sent sent = Drain(*LotCsvStream(store, filter));
  ASSERT_EQ(sent.last, StreamStep::Done);
  std::string expected = records::CsvPreamble();
  for (size_t i = 10; i < 20; ++i) expected += records::CsvLine(store.Make(i));
  EXPECT_EQ(sent.All(), expected);
  // Far fewer than the 50 records are read, so the stream stops near the lot's end and does not
  // run through the store.
  EXPECT_LE(store.read, 21u);
}

TEST(LotStreams, HtmlIsTheReportOfTheFiguresAndOfALargeLotListsNoChips) {
  struct Case {
    size_t count;
    bool listed;
  };
  for (const Case c : {Case{40, true}, Case{kListedLotChips + 1, false}, Case{2 * kReportSliceRecords + 5, true}}) {
    // The third case expects listed chips while spanning several slices. If the constants make it
    // exceed the listing limit, that can't hold and the case is left out.
    if (c.count > kListedLotChips && c.listed) continue;
    SCOPED_TRACE(c.count);
    GeneratedRecords store(c.count, 2);
    LotFigures figures;
    ASSERT_TRUE(ReadLotFigures(store, kWholeDay, figures).Ok());
    EXPECT_EQ(figures.chipCount, c.count);
    // Above the limit the list is empty, not cut short, while chipCount still gives the full
    // number.
    EXPECT_EQ(figures.chips.size(), c.listed ? c.count : 0u);
    const std::string html = LotReportHtml(figures, English(), "2024-05-01", "2024-05-01", "lot.csv");
    EXPECT_EQ(html.find("id=\"chipsInCsv\"") == std::string::npos, c.listed);

    store.read = 0;
    const Sent sent = Drain(*LotHtmlStream(store, kWholeDay, English(), "2024-05-01", "2024-05-01", "lot.csv"));
    ASSERT_EQ(sent.last, StreamStep::Done);
    // Tallied a slice per call, the report comes whole at the end.
    EXPECT_EQ(sent.pieces.size(), c.count / kReportSliceRecords + 1);
    EXPECT_EQ(sent.pieces.back(), html);
  }
}

TEST(LotStreams, ARecordsFailureIsTheRefusalOrEndsTheStream) {
  for (const size_t failAfter : {size_t{0}, kReportSliceRecords + 1}) {
    SCOPED_TRACE(failAfter);
    GeneratedRecords store(3 * kReportSliceRecords, 1);
    store.failAfter = failAfter;
    const Sent csv = Drain(*LotCsvStream(store, kWholeDay));
    EXPECT_EQ(csv.last, StreamStep::Failed);
    // Failing from the start leaves the one failed call. Failing after a slice and one record lets
    // the first slice out, and the second call fails.
    EXPECT_EQ(csv.pieces.size(), failAfter == 0 ? 1u : 2u);
    store.read = 0;
    const std::shared_ptr<ReplyStream> html =
        LotHtmlStream(store, kWholeDay, English(), "2024-05-01", "2024-05-01", "lot.csv");
    EXPECT_EQ(Drain(*html).last, StreamStep::Failed);
    // Nothing of the report has gone out before its last call, so even a late failure can still be
    // answered with a status.
    EXPECT_EQ(html->Refusal().status, 503);
  }
}

TEST(LotStreams, TheReportFilesCsvIsTheLotsChips) {
  TempFolder folder;
  // Just above the listing limit, so the chips go into a CSV beside the report.
  const size_t count = kListedLotChips + 3;
  GeneratedRecords store(count, 1);
  const std::string html = folder.File("lot.html");
  ASSERT_TRUE(WriteLotReport(store, kWholeDay, English(), "2024-05-01", "2024-05-01", html).Ok());
  std::ifstream file(folder.File("lot.csv"), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string expected = records::CsvPreamble();
  for (size_t i = 0; i < count; ++i) expected += records::CsvLine(store.Make(i));
  EXPECT_EQ(text.str(), expected);
}

TEST(SerialSpans, RunsOfConsecutiveSerialsInAnyOrder) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  struct Case {
    std::vector<uint64_t> added;
    uint64_t lowest, highest, distinct;
    size_t runs;
  };
  // The last case guards the upper edge: kMost + 1 wraps to 0, yet 0 must stay a run of its own
  // beside kMost - 1 to kMost.
  const Case cases[] = {
      {{5, 6, 7}, 5, 7, 3, 1},
      {{7, 5, 6}, 5, 7, 3, 1},
      {{9, 8, 7}, 7, 9, 3, 1},
      {{4, 4, 4}, 4, 4, 1, 1},
      {{1, 3, 2, 3, 1}, 1, 3, 3, 1},
      {{10, 1, 5}, 1, 10, 3, 3},
      {{1, 2, 3, 10, 11, 2, 20}, 1, 20, 6, 3},
      {{kMost, 0, kMost - 1}, 0, kMost, 3, 2},
  };
  for (const Case& c : cases) {
    SerialSpans spans;
    for (uint64_t s : c.added) spans.Add(s);
    EXPECT_EQ(spans.Lowest(), c.lowest);
    EXPECT_EQ(spans.Highest(), c.highest);
    EXPECT_EQ(spans.Distinct(), c.distinct);
    EXPECT_EQ(spans.Runs(), c.runs);
  }
  SerialSpans lot;
  // Even serials arrive rising and odd ones falling: 0, 99999, 2, 99997. Halfway there are 50000
  // separate runs, which the second half joins into one.
  for (uint64_t s = 0; s < 100000; ++s) lot.Add(s % 2 ? 100000 - s : s);
  EXPECT_EQ(lot.Distinct(), 100000u);
  EXPECT_EQ(lot.Runs(), 1u);
}

TEST(ReportRange, LongerSpansThanTheLimitAreTooWide) {
  struct Case {
    const char* from;
    const char* to;
    uint32_t maxDays;
    bool tooWide;
  };
  // Both end days count: 2024-01-01 to 2024-04-01 is 31 + 29 + 31 + 1 = 92 days and just fits,
  // while 2023, without a leap day, reaches 92 on 2 April. A limit of 0 means no limit.
  const Case cases[] = {
      {"2024-05-01", "2024-05-01", 1, false},  {"2024-05-01", "2024-05-02", 1, true},
      {"2024-01-01", "2024-04-01", 92, false}, {"2024-01-01", "2024-04-02", 92, true},
      {"2023-01-01", "2023-04-02", 92, false}, {"2023-12-31", "2024-01-01", 2, false},
      {"2000-01-01", "2099-12-31", 0, false},  {"2024-02-28", "2024-03-01", 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportTooWide(c.from, c.to, c.maxDays), c.tooWide) << c.from << " " << c.to << " " << c.maxDays;
  }
}

}  // namespace
}  // namespace tesvar::dashboard
