/*
 * Checks the dashboard's figures against one small, fixed history. SetUp writes nine attempts by
 * three stations and a run of audit events into a new SQLite store, then has ReadLineFigures fill
 * figures_ as of 10:30 UTC on 1 May; the tests of the fixture just read the result. Their expected
 * numbers all hang on those rows, so changing a time, serial or outcome shifts several tests at
 * once. FiguresJson is checked on the same figures, and JsonString on its own.
 */
#include "dashboard/line_figures.h"

#include <gtest/gtest.h>

#include "dashboard/figures_json.h"
#include "record_fixtures.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar::dashboard {
namespace {

using records::Attempt;
using records::Outcome;
using records::RecordStore;

constexpr uint64_t kCode = 0xC0FFEE01;
constexpr uint64_t kOtherCode = 0xBEEF;
const char kWriterA[] = "0123456789ABCDEF0123456789ABCDEF01234567";
const char kWriterB[] = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
const char kWriterC[] = "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC";

// Gives a UTC moment in May 2024, on the same clock as the records' time texts.
std::chrono::system_clock::time_point At(int day, int hour, int minute) {
  using namespace std::chrono;
  return sys_days{year{2024} / 5 / day} + hours(hour) + minutes(minute);
}

struct StationRun {
  const char* time;
  const char* computer;
  const char* stationId;
  const char* writer;
  uint64_t code;
  uint64_t serial;
  std::optional<Outcome> outcome;  // none: the station ended while the writer worked
};

// The two failures differ in error and message, so they must be tallied as two causes.
const Outcome kOk{true, 0, "", true, 800};
const Outcome kNotFound{false, 0x12014, "Chip not found", false, 100};
const Outcome kVerify{false, 0x2, "Verify failed", false, 100};

class LineFiguresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(records::OpenSqliteRecordStore(folder_.File("records.db"), {}, store_).Ok());
    // The rows hold the edge cases: serial 1 lies before the local day, serial 5 fails and is
    // later programmed, and serial 7 never gets an outcome. Times run up to one minute before the
    // moment the figures are read.
    const StationRun runs[] = {
        {"2024-04-30T21:00:00.000Z", "BENCH-3", "aaaa", kWriterA, kCode, 1, kOk},
        {"2024-05-01T08:00:00.000Z", "BENCH-9", "cccc", kWriterC, kOtherCode, 0x100, kOk},
        {"2024-05-01T09:00:00.000Z", "BENCH-3", "aaaa", kWriterA, kCode, 2, kOk},
        {"2024-05-01T09:45:00.000Z", "BENCH-3", "aaaa", kWriterA, kCode, 3, kNotFound},
        {"2024-05-01T10:00:00.000Z", "BENCH-7", "bbbb", kWriterB, kCode, 5, kNotFound},
        {"2024-05-01T10:01:00.000Z", "BENCH-7", "bbbb", kWriterB, kCode, 6, kVerify},
        {"2024-05-01T10:02:00.000Z", "BENCH-7", "bbbb", kWriterB, kCode, 7, std::nullopt},
        {"2024-05-01T10:03:00.000Z", "BENCH-7", "bbbb", kWriterB, kCode, 5, kOk},
        {"2024-05-01T10:29:00.000Z", "BENCH-3", "aaaa", kWriterA, kCode, 4, kOk},
    };
    for (const StationRun& run : runs) {
      Attempt a = records::MakeAttempt(run.code, run.serial, run.time);
      a.computer = run.computer;
      a.stationId = run.stationId;
      a.writerIdentity = run.writer;
      a.writerName = std::string("Writer ") + run.writer[0];
      // BENCH-3 was upgraded, and its product changed, before its last chip.
      const bool upgraded = std::string(run.computer) == "BENCH-3" && run.serial == 4;
      // Earlier BENCH-3 chips keep 1.0.0, so a tile that read any chip but the latest would show
      // the wrong version.
      a.version = upgraded ? "1.1.0" : "1.0.0";
      a.fingerprint = upgraded ? "F1NGERPR1NT-NEW" : std::string("FP-") + run.computer;
      // This code's one serial, 0x100, is expected as 256 on the station's tile but as 100, its
      // hex digits, in the JSON serial range.
      if (run.code == kOtherCode) a.serialFormat = 0;
      // A handler's cycles made BENCH-7's latest chip and BENCH-3's first.
      const bool cycled = (std::string(run.computer) == "BENCH-7" && run.serial == 5 && run.outcome && run.outcome->ok) ||
                          (std::string(run.computer) == "BENCH-3" && run.serial == 1);
      // BENCH-3's cycle is on its first chip and not on its latest, which is how the tests tell
      // the two rules apart.
      if (cycled) {
        a.cycleId = "cycle-" + std::to_string(run.serial);
        a.cycleSite = 1;
      }
      records::RecordId id = 0;
      ASSERT_TRUE(store_->BeginAttempt(a, id).Ok());
      // Without this call the attempt stays open in the store, and the figures count it as
      // unknown.
      if (run.outcome) ASSERT_TRUE(store_->FinishAttempt(id, *run.outcome).Ok());
    }
    // All audit events belong to BENCH-3, and its tile is the one expected to show a folder.
    records::AuditEvent event;
    event.timeUtc = "2024-05-01T07:00:00.000Z";
    event.computer = "BENCH-3";
    event.stationId = "aaaa";
    event.folder = "C:\\Tesvar\\Line 1";
    event.what = "project_opened";
    ASSERT_TRUE(store_->AddAuditEvent(event).Ok());
    // More events than the page lists; the latest is an engineer's change
    // that arrived with an earlier id than an older event of another station.
    for (size_t i = 0; i < kListedAuditEvents; ++i) {
      // Padding the minute to two digits keeps text order the same as time order. The times stay
      // valid, and before 09:59, as long as kListedAuditEvents is at most 60.
      event.timeUtc = "2024-05-01T08:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00.000Z";
      event.what = "press_" + std::to_string(i);
      ASSERT_TRUE(store_->AddAuditEvent(event).Ok());
    }
    records::AuditEvent latest = event;
    latest.timeUtc = "2024-05-01T10:15:00.000Z";
    latest.engineer = true;
    latest.user = "engineer";
    latest.what = "code";
    latest.oldValue = "00000000C0FFEE01";
    latest.newValue = "00000000C0FFEE02";
    ASSERT_TRUE(store_->AddAuditEvent(latest).Ok());
    // Added after the 10:15 event but earlier in time, so a list ordered by id would put it first.
    event.timeUtc = "2024-05-01T09:59:00.000Z";
    event.what = "late";
    ASSERT_TRUE(store_->AddAuditEvent(event).Ok());
    // A local day that began two hours before the UTC one.
    ASSERT_TRUE(ReadLineFigures(*store_, At(1, 10, 30), "2024-04-30T22:00:00.000Z", figures_).Ok());
  }

  // Declared before store_ and so destroyed after it: the store is gone before the folder that
  // holds its file.
  TempFolder folder_;
  std::unique_ptr<RecordStore> store_;
  LineFigures figures_;
};

TEST_F(LineFiguresTest, StationTilesCountTheDayAndTellTheState) {
  struct Expected {
    const char* computer;
    const char* folder;
    StationState state;
    const char* lastTime;
    const char* lastSerial;
    records::RunResult lastResult;
    uint64_t good, failed, unknown, lastHour;
    std::optional<uint32_t> yield;
  };
  // At 10:30 the latest chips are 1, 27 and 150 minutes old, which gives Running, Idle and
  // Stopped. BENCH-3 counts serials 2 and 4 good and 3 failed, as serial 1 came before the day
  // began. BENCH-7 made four attempts within the hour but counts three, because the one without
  // outcome is left out.
  const Expected expected[] = {
      {"BENCH-3", "C:\\Tesvar\\Line 1", StationState::Running, "2024-05-01T10:29:00.000Z", "4",
       records::RunResult::Ok, 2, 1, 0, 2, 667},
      {"BENCH-7", "", StationState::Idle, "2024-05-01T10:03:00.000Z", "5", records::RunResult::Ok, 1, 2, 1, 3, 333},
      {"BENCH-9", "", StationState::Stopped, "2024-05-01T08:00:00.000Z", "256", records::RunResult::Ok, 1, 0, 0, 0,
       1000},
  };
  // Stops the test on a wrong count, since the loop indexes the stations by the expected rows.
  ASSERT_EQ(figures_.stations.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const StationFigures& s = figures_.stations[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.computer);
    EXPECT_EQ(s.computer, e.computer);
    EXPECT_EQ(s.folder, e.folder);
    EXPECT_EQ(s.state, e.state);
    ASSERT_TRUE(s.lastChip.has_value());
    EXPECT_EQ(s.lastChip->timeUtc, e.lastTime);
    EXPECT_EQ(s.lastChip->serialText, e.lastSerial);
    EXPECT_EQ(s.lastChip->result, e.lastResult);
    EXPECT_EQ(s.good, e.good);
    EXPECT_EQ(s.failed, e.failed);
    EXPECT_EQ(s.unknown, e.unknown);
    EXPECT_EQ(s.chipsLastHour, e.lastHour);
    // The yield is in thousandths and leaves unknown chips out: 2 of 3 gives 667, and BENCH-7's 1
    // of 3 gives 333 despite its fourth attempt.
    EXPECT_EQ(YieldPermille(s.good, s.failed), e.yield);
  }
}

TEST_F(LineFiguresTest, TilesNameTheVersionAndProductOfTheLatestChip) {
  // In station order; BENCH-3 shows the values of serial 4, its last chip.
  const std::pair<std::string, std::string> want[] = {
      {"1.1.0", "F1NGERPR1NT-NEW"}, {"1.0.0", "FP-BENCH-7"}, {"1.0.0", "FP-BENCH-9"}};
  ASSERT_EQ(figures_.stations.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(figures_.stations[i].version, want[i].first);
    EXPECT_EQ(figures_.stations[i].fingerprint, want[i].second);
  }
}

// The tile says a handler drives a site when a cycle made its latest chip.
TEST_F(LineFiguresTest, TilesMarkASiteWhoseLatestChipAHandlerStarted) {
  ASSERT_EQ(figures_.stations.size(), 3u);
  EXPECT_FALSE(figures_.stations[0].handlerDriven) << figures_.stations[0].computer;
  EXPECT_TRUE(figures_.stations[1].handlerDriven) << figures_.stations[1].computer;
  EXPECT_FALSE(figures_.stations[2].handlerDriven) << figures_.stations[2].computer;
  const std::string json = FiguresJson(figures_);
  EXPECT_NE(json.find(R"("fingerprint":"FP-BENCH-7","handler":true)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("fingerprint":"FP-BENCH-9","handler":false)"), std::string::npos) << json;
}

TEST_F(LineFiguresTest, AuditListHoldsTheLatestEventsNewestFirst) {
  // SetUp wrote three events more than the list holds. After the two latest there is room for all
  // but two of the presses, so the list ends at press_2.
  ASSERT_EQ(figures_.audit.size(), kListedAuditEvents);
  EXPECT_EQ(figures_.audit[0].what, "code");
  EXPECT_TRUE(figures_.audit[0].engineer);
  EXPECT_EQ(figures_.audit[0].newValue, "00000000C0FFEE02");
  EXPECT_EQ(figures_.audit[1].what, "late");
  EXPECT_EQ(figures_.audit[2].what, "press_" + std::to_string(kListedAuditEvents - 1));
  // The oldest listed: the two latest pushed out the opening and press_0.
  EXPECT_EQ(figures_.audit.back().what, "press_2");
}

TEST_F(LineFiguresTest, HourlyChartCoversTheLastDayUpToNow) {
  // The last bucket is the hour in progress, from 10:00 with the time at 10:30, and the first
  // starts 23 hours before it, on the previous date.
  ASSERT_EQ(figures_.hourStartsUtc.size(), 24u);
  EXPECT_EQ(figures_.hourStartsUtc.front(), "2024-04-30T11:00:00.000Z");
  EXPECT_EQ(figures_.hourStartsUtc.back(), "2024-05-01T10:00:00.000Z");
  std::vector<std::pair<uint64_t, uint64_t>> line;
  for (const HourCount& h : figures_.lineHours) line.emplace_back(h.good, h.failed);
  std::vector<std::pair<uint64_t, uint64_t>> want(24, {0, 0});
  // An index is the number of hours after 11:00: 21:00 is 10, 08:00 is 21, 09:00 is 22 and 10:00
  // is 23. The chart does not stop at the local day, so serial 1 appears here though no tile
  // counts it. Serial 7, without outcome, is in neither number.
  want[10] = {1, 0};
  want[21] = {1, 0};
  want[22] = {1, 1};
  want[23] = {2, 2};
  EXPECT_EQ(line, want);
  const StationFigures& bench7 = figures_.stations[1];
  EXPECT_EQ(bench7.hours[23].good, 1u);
  EXPECT_EQ(bench7.hours[23].failed, 2u);
  EXPECT_EQ(bench7.hours[22].good + bench7.hours[22].failed, 0u);
}

TEST_F(LineFiguresTest, FailuresByCauseAndByWriterMostFirst) {
  // Serials 3 and 5 were not found and serial 6 failed to verify. The later success of serial 5
  // does not take its failure away.
  ASSERT_EQ(figures_.failures.size(), 2u);
  EXPECT_EQ(figures_.failures[0].error, 0x12014u);
  EXPECT_EQ(figures_.failures[0].message, "Chip not found");
  EXPECT_EQ(figures_.failures[0].count, 2u);
  EXPECT_EQ(figures_.failures[1].error, 0x2u);
  EXPECT_EQ(figures_.failures[1].count, 1u);
  ASSERT_EQ(figures_.writers.size(), 3u);
  // The pairs are failed and total. Writer B has 2 of 3, its attempt without outcome not being
  // counted, and writer C is listed although it has no failure.
  const std::pair<const char*, std::pair<uint64_t, uint64_t>> writers[] = {
      {kWriterB, {2, 3}}, {kWriterA, {1, 3}}, {kWriterC, {0, 1}}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(figures_.writers[i].identity, writers[i].first);
    EXPECT_EQ(figures_.writers[i].failed, writers[i].second.first);
    EXPECT_EQ(figures_.writers[i].total, writers[i].second.second);
  }
}

TEST_F(LineFiguresTest, SerialsPerCodeWithGapsNeverProgrammed) {
  // The lower code comes first, although it has fewer serials.
  ASSERT_EQ(figures_.serials.size(), 2u);
  const SerialFigures& other = figures_.serials[0];
  EXPECT_EQ(other.code, kOtherCode);
  EXPECT_EQ(other.used, 1u);
  EXPECT_EQ(other.gapCount, 0u);
  // Serial ranges are not cut at the day: the lowest, 1, was programmed the evening before. Serial
  // 5 counts once, as used, although its first attempt failed.
  const SerialFigures& line = figures_.serials[1];
  EXPECT_EQ(line.code, kCode);
  // The range a lot used: 7 never got its outcome and may be in a chip.
  EXPECT_EQ(line.lowest, 1u);
  EXPECT_EQ(line.highest, 7u);
  // 1, 2, 4, 5 programmed and 7 maybe; 3 and 6 failed and never came back.
  EXPECT_EQ(line.used, 5u);
  // The range 1 to 7 has seven numbers and five are used, which leaves two.
  EXPECT_EQ(line.gapCount, 2u);
  EXPECT_EQ(line.gaps, (std::vector<uint64_t>{3, 6}));
}

TEST_F(LineFiguresTest, JsonCarriesTheFiguresAsThePageReadsThem) {
  const std::string json = FiguresJson(figures_);
  // Each fragment may stand anywhere in the text, so this fixes the names and the order of fields
  // within a fragment but not the order of the fragments. The yield of 667 is written as 66.7.
  // Codes and serials are strings, as a JavaScript number would lose digits above 2^53.
  const char* parts[] = {
      R"("computer":"BENCH-3","folder":"C:\\Tesvar\\Line 1","stationId":"aaaa","state":"running")",
      R"("good":2,"failed":1,"unknown":0,"yield":66.7,"chipsLastHour":2)",
      R"("state":"stopped")",
      R"("yield":100.0)",
      R"({"error":"12014","message":"Chip not found","count":2})",
      R"({"code":"00000000C0FFEE01","lowest":"1","highest":"7","used":5,"gapCount":2,"gaps":["3","6"]})",
      R"({"code":"000000000000BEEF","lowest":"100","highest":"100","used":1,"gapCount":0,"gaps":[]})",
      R"("version":"1.1.0","fingerprint":"F1NGERPR1NT-NEW")",
      (R"("audit":[{"timeUtc":"2024-05-01T10:15:00.000Z","computer":"BENCH-3","folder":"C:\\Tesvar\\Line 1",)"
       R"("user":"engineer","engineer":true,"what":"code","old":"00000000C0FFEE01","new":"00000000C0FFEE02"})"),
  };
  for (const char* part : parts) EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST(JsonString, RecordTextsCannotBreakOutOfTheScript) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"</script><b>&", R"("\u003c/script\u003e\u003cb\u003e\u0026")"},
      {"line\nnext", R"("line\u000anext")"},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
      {"芯片", "\"芯片\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(JsonString(text), want);
}

}  // namespace
}  // namespace tesvar::dashboard
