/*
 * Checks the figures, the HTML and the files of a lot report against eight known attempts. The
 * fixture writes them into a fresh SQLite store before each of its tests; Read turns that store
 * into LotFigures through a filter, and LotReportHtml renders the figures with the texts that
 * Shipped takes from the real Setting.ini. The expected counts, ranges and rates follow from the
 * table of runs in SetUp, so a changed row there means working out the numbers in the tests again.
 * The last test needs no store and covers the path and date helpers.
 */
#include "dashboard/lot_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include "dashboard/dashboard_page.h"
#include "record_fixtures.h"
#include "records/sqlite_record_store.h"
#include "common/utc_time.h"
#include "temp_folder.h"

namespace tesvar::dashboard {
namespace {

using records::Outcome;

// The figures test expects this code's serials at index 1, behind those of kOtherCode, which is
// the smaller number.
constexpr uint64_t kCode = 0xC0FFEE01;
constexpr uint64_t kOtherCode = 0xBEEF;

// The report's texts of one language section of the shipped Setting.ini.
ReportLanguage Shipped(const std::string& section) {
  // If the file can't be opened, the loop below ends at once and the texts stay empty; no failure
  // is raised here.
  std::ifstream file(TESVAR_SHIPPED_SETTING_INI, std::ios::binary);
  ReportLanguage language{HtmlLanguage(section), {}};
  bool inSection = false;
  for (std::string line; std::getline(file, line);) {
    // Binary mode keeps the CR of a CRLF line end. Left on, the section's header would not equal
    // the one searched for, and each text would end in a stray CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Each header sets the flag anew, so the header of the next section also ends the one being
    // read.
    if (line.starts_with("[")) inSection = line == "[" + section + "]";
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    for (std::string_view key : LotReportTextKeys()) {
      if (line.compare(0, equals, key) == 0 && equals == key.size()) {
        // The line is split at its first '=', so a text may itself contain more of them.
        language.texts.emplace_back(key, line.substr(equals + 1));
      }
    }
  }
  return language;
}

// What a report says of the records, without its words: every value, cell
// and chart.
std::vector<std::string> FiguresOf(const std::string& html) {
  // Headings and labels sit in dt and th, which the pattern passes over. A dot does not match a
  // line break, so a chart, which may span lines, needs [\s\S]; the lazy *? ends each match at its
  // own closing tag.
  static const std::regex figure(R"(<dd id="\w+">.*?</dd>|<td>.*?</td>|<svg[\s\S]*?</svg>)");
  std::vector<std::string> figures;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), figure); it != std::sregex_iterator(); ++it) {
    figures.push_back(it->str());
  }
  return figures;
}

class LotReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(records::OpenSqliteRecordStore(folder_.File("records.db"), {}, store_).Ok());
    struct Run {
      const char* time;
      const char* computer;
      const char* writer;
      const char* project;
      uint64_t code;
      uint64_t serial;
      int ends;  // 1 ok, 0 failed, -1 never
      const char* user;
    };
    // The lot: local days 2024-05-01 and 2024-05-02 of a station two hours
    // ahead of UTC, from 2024-04-30T22:00Z up to 2024-05-02T22:00Z.
    const Run runs[] = {
        {"2024-04-30T21:59:59.999Z", "BENCH-3", "AA", "line.wqf", kCode, 1, 1, "ann"},  // the day before
        {"2024-04-30T22:00:00.000Z", "BENCH-3", "AA", "line.wqf", kCode, 2, 1, "ann"},
        {"2024-05-01T08:00:00.000Z", "BENCH-3", "BB", "line.wqf", kCode, 3, 0, "ann"},
        {"2024-05-01T08:01:00.000Z", "BENCH-3", "BB", "line.wqf", kCode, 3, 1, "bo"},
        {"2024-05-01T09:00:00.000Z", "BENCH-7", "CC", "line.wqf", kCode, 9, -1, "bo"},
        {"2024-05-01T09:30:00.000Z", "BENCH-7", "CC", "other.wqf", kOtherCode, 5, 1, "bo"},
        {"2024-05-02T21:59:00.000Z", "BENCH-7", "CC", "line.wqf", kCode, 4, 0, "cy"},
        {"2024-05-02T22:00:00.000Z", "BENCH-7", "CC", "line.wqf", kCode, 10, 1, "cy"},  // the day after
    };
    // Each run is begun and, unless ends is -1, finished under the id that BeginAttempt handed
    // out. The run left open is the one the reports count as unknown.
    for (const Run& r : runs) {
      records::Attempt a = records::MakeAttempt(r.code, r.serial, r.time);
      a.computer = r.computer;
      a.writerIdentity = r.writer;
      // Only the first letter of the identity goes into the name: "CC" gives the "Writer C" that
      // the HTML test looks for.
      a.writerName = std::string("Writer ") + r.writer[0];
      a.project = r.project;
      a.user = r.user;
      records::RecordId id = 0;
      ASSERT_TRUE(store_->BeginAttempt(a, id).Ok());
      if (r.ends == 1) ASSERT_TRUE(store_->FinishAttempt(id, records::OkOutcome()).Ok());
      if (r.ends == 0) {
        // The text holds markup characters and a byte that is not valid UTF-8, so that escaping
        // and replacement both show in the HTML. Both failed runs share it, which makes one cause
        // with a count of 2.
        ASSERT_TRUE(store_->FinishAttempt(id, Outcome{false, 0x2, "Verify <failed> & \xff", false, 100}).Ok());
      }
    }
  }

  // An empty project and an absent code each leave that part of the filter open. The check is an
  // EXPECT because an ASSERT can't be used in a function that returns a value.
  LotFigures Read(const std::string& project = "", std::optional<uint64_t> code = std::nullopt) {
    LotFigures f;
    EXPECT_TRUE(
        ReadLotFigures(*store_, LotFilter{"2024-04-30T22:00:00.000Z", "2024-05-02T22:00:00.000Z", project, code}, f)
            .Ok());
    return f;
  }

  // Members are destroyed in reverse order, so the store goes before the folder that holds its
  // database file.
  TempFolder folder_;
  std::unique_ptr<records::RecordStore> store_;
};

TEST_F(LotReportTest, FiguresCoverTheLocalDaysAndTheFilter) {
  struct Case {
    std::string project;
    std::optional<uint64_t> code;
    uint64_t good, failed, unknown, chips, sites;
  };
  // Project and code must both match: other.wqf was run with kOtherCode only, so pairing it with
  // kCode leaves nothing.
  const Case cases[] = {
      {"", std::nullopt, 3, 2, 1, 6, 3},
      {"line.wqf", std::nullopt, 2, 2, 1, 5, 3},
      {"", kOtherCode, 1, 0, 0, 1, 1},
      {"other.wqf", kCode, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project + (c.code ? " code" : ""));
    const LotFigures f = Read(c.project, c.code);
    EXPECT_EQ(f.good, c.good);
    EXPECT_EQ(f.failed, c.failed);
    EXPECT_EQ(f.unknown, c.unknown);
    EXPECT_EQ(f.chips.size(), c.chips);
    EXPECT_EQ(f.sites.size(), c.sites);
  }
  const LotFigures f = Read();
  EXPECT_EQ(f.firstUtc, "2024-04-30T22:00:00.000Z");
  EXPECT_EQ(f.lastUtc, "2024-05-02T21:59:00.000Z");
  EXPECT_EQ(f.projects, (std::vector<std::string>{"line.wqf", "other.wqf"}));
  EXPECT_EQ(f.users, (std::vector<std::string>{"ann", "bo", "cy"}));
  ASSERT_EQ(f.serials.size(), 2u);
  // 2, 3 (on its retry) and 9 (no outcome) went into chips; 4 failed.
  EXPECT_EQ(f.serials[1].code, kCode);
  EXPECT_EQ(f.serials[1].lowest, 2u);
  EXPECT_EQ(f.serials[1].highest, 9u);
  EXPECT_EQ(f.serials[1].count, 3u);
  ASSERT_EQ(f.failures.size(), 1u);
  EXPECT_EQ(f.failures[0].count, 2u);
  ASSERT_EQ(f.sites.size(), 3u);
  EXPECT_EQ(f.sites[1].writerIdentity, "BB");
  // Writer BB tried serial 3 twice, first failed and then good. Both count, because a site's
  // figures are of attempts and not of distinct serials.
  EXPECT_EQ(f.sites[1].good, 1u);
  EXPECT_EQ(f.sites[1].failed, 1u);
  // 5 chips with an outcome over 47 h 59 min.
  ASSERT_TRUE(ChipsPerHour(f).has_value());
  // The span runs from the first attempt to the last, not over the filter's full 48 hours.
  EXPECT_NEAR(*ChipsPerHour(f), 5.0 / (47.0 + 59.0 / 60.0), 1e-9);
}

TEST_F(LotReportTest, HtmlHoldsTheFiguresChartsAndChipsWithoutScript) {
  const std::string html = LotReportHtml(Read("line.wqf"), Shipped("English"), "2024-05-01", "2024-05-02", "lot.csv");
  // The yield is good over good plus failed, 2 / (2 + 2) = 50.0 %; with the unknown run in the
  // divisor it would be 40.0 %. The bytes EF BF BD are U+FFFD, which replaces the invalid byte.
  const char* parts[] = {
      "Local days 2024-05-01 to 2024-05-02. Every time in this report is UTC.",
      "<dd id=\"good\">2</dd>",
      "<dd id=\"failed\">2</dd>",
      "<dd id=\"unknown\">1</dd>",
      "<dd id=\"yield\">50.0 %</dd>",
      "<dd id=\"serials\">00000000C0FFEE01: 2 – 9 (3)</dd>",
      "<dd id=\"users\">ann, bo, cy</dd>",
      "<svg id=\"siteChart\"",
      "<svg id=\"failureChart\"",
      "<td>Verify &lt;failed&gt; &amp; \xEF\xBF\xBD</td>",
      ("<td>2024-05-01T09:00:00.000Z</td><td>BENCH-7</td><td>Writer C</td><td>00000000C0FFEE01</td><td>9</td>"
       "<td>unknown</td>"),
  };
  for (const char* part : parts) EXPECT_NE(html.find(part), std::string::npos) << part;
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("Verify <failed>"), std::string::npos);
  // The run of other.wqf lies within the lot's days, so only the project filter keeps it out.
  EXPECT_EQ(html.find("other.wqf"), std::string::npos);
}

TEST_F(LotReportTest, SimplifiedChineseReportHasItsHeadingsAndTheSameFigures) {
  const LotFigures f = Read();
  const std::string english = LotReportHtml(f, Shipped("English"), "2024-05-01", "2024-05-02", "lot.csv");
  const std::string chinese = LotReportHtml(f, Shipped("Simplified Chinese"), "2024-05-01", "2024-05-02", "lot.csv");
  const char* parts[] = {
      "<html lang=\"zh-Hans\">",
      "<title>批次报告 2024-05-01 – 2024-05-02</title>",
      "<h1>批次报告</h1>",
      "本地日期 2024-05-01 至 2024-05-02。 本报告中的时间均为 UTC。",
      "<dt>良品</dt><dd id=\"good\">3</dd>",
      "<h2>各烧录站与烧录器</h2>",
      "<tr><th>计算机</th><th>烧录器</th><th>良品</th><th>失败</th><th>未知</th><th>良率</th></tr>",
      "<h2>失败原因</h2>",
      "<tr><th>时间（UTC）</th><th>计算机</th><th>烧录器</th><th>代码</th><th>序列号</th><th>结果</th>",
  };
  for (const char* part : parts) EXPECT_NE(chinese.find(part), std::string::npos) << part;
  for (const char* english_only : {"Lot report", "<th>Computer</th>", "Failures by cause", "Good"}) {
    EXPECT_EQ(chinese.find(english_only), std::string::npos) << english_only;
  }
  const std::vector<std::string> figures = FiguresOf(english);
  // Two empty lists would be equal too; the minimum shows that the pattern still matches the
  // report's markup.
  EXPECT_GT(figures.size(), 50u);
  EXPECT_EQ(FiguresOf(chinese), figures);
}

TEST_F(LotReportTest, WritesTheReportFileAndASmallLotNeedsNoCsv) {
  const std::string html = folder_.File("lot.html");
  const LotFilter filter{"2024-04-30T22:00:00.000Z", "2024-05-02T22:00:00.000Z", "", std::nullopt};
  ASSERT_TRUE(WriteLotReport(*store_, filter, Shipped("English"), "2024-05-01", "2024-05-02", html).Ok());
  std::ifstream file(html, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // The report names its CSV by the bare file name, not by the folder's path.
  EXPECT_EQ(text.str(), LotReportHtml(Read(), Shipped("English"), "2024-05-01", "2024-05-02", "lot.csv"));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("lot.csv")));
}

TEST(LotReportFiles, CsvBesideTheReportAndTheDayAfter) {
  // An extension is replaced whatever its case, and a name without one gets .csv appended.
  EXPECT_EQ(LotCsvPath("C:\\Lots\\May.html"), "C:\\Lots\\May.csv");
  EXPECT_EQ(LotCsvPath("may.HTM"), "may.csv");
  EXPECT_EQ(LotCsvPath("lot"), "lot.csv");
  const std::pair<const char*, const char*> days[] = {
      {"2024-02-28", "2024-02-29"}, {"2023-02-28", "2023-03-01"}, {"2023-12-31", "2024-01-01"}};
  for (const auto& [day, next] : days) EXPECT_EQ(DayAfter(day), next);
}

}  // namespace
}  // namespace tesvar::dashboard
