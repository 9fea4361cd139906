/*
 * Compares exported CSV text byte by byte with what is expected. The first tests build one record
 * in memory and look at its line: column order, quoting, and the apostrophes that keep a
 * spreadsheet from running or renumbering a text. The fixture's tests then fill a SQLite store
 * with three finished runs and export it through a sink or to a file, relying on the line format
 * checked before. The audit trail's lines are checked last.
 */
#include "records/csv_export.h"
#include "records/audit_csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "record_fixtures.h"
#include "records/sqlite_record_store.h"
#include "temp_folder.h"

namespace tesvar::records {
namespace {

// Spelled out in full, so a column renamed, moved or added in the exporter fails here. The columns
// of the lines below follow this order.
constexpr char kHeaderLine[] =
    "time_utc,computer,user,version,project,mcu,package,writer_name,writer_kind,writer_port,"
    "writer_identity,code,serial,serial_text,serial_format,result,error,message,downloaded,duration_ms,"
    "station_id,fingerprint\r\n";

TEST(CsvExport, PreambleIsByteOrderMarkAndHeader) {
  EXPECT_EQ(CsvPreamble(), std::string("\xEF\xBB\xBF") + kHeaderLine);
}

TEST(CsvExport, LinesOfFinishedAndUnfinishedRuns) {
  Record r;
  r.id = 1;
  r.attempt = MakeAttempt(0xC0FFEE01, 255, "2024-05-01T08:30:12.345Z");
  r.attempt.serialText = "ff";
  r.attempt.serialFormat = 0;
  r.attempt.fingerprint = "0c4e7a19";
  // Shows up in the line as failed, 0x12014, the message, 1 for the true flag and 850 for the
  // duration.
  r.outcome = Outcome{false, 0x12014, "Chip not found", true, 850};
  const std::string fixed =
      "2024-05-01T08:30:12.345Z,BENCH-3,operator,1.0.0,C:\\Projects\\line.wqf,QN47M2208,QFN32,Writer A,512,USB1,"
      "0x0123456789ABCDEF0123456789ABCDEF01234567,0x00000000C0FFEE01,255,0xff,0,";
  const std::string station = ",5e1f0c3a9b7d42e68a0f1c2d3e4b5a69,0c4e7a19\r\n";
  EXPECT_EQ(CsvLine(r), fixed + "failed,0x12014,Chip not found,1,850" + station);
  r.outcome = Outcome{true, 0, "", false, 7};
  EXPECT_EQ(CsvLine(r), fixed + "ok,0x0,,0,7" + station);
  // Without an outcome the result is unknown and the four columns after it, error to duration_ms,
  // stay empty. The line keeps its number of columns, because station brings the comma before
  // station_id.
  r.outcome.reset();
  EXPECT_EQ(CsvLine(r), fixed + "unknown,,,," + station);
  // Fingerprints that a spreadsheet would read as numbers stay text.
  for (const auto& [fingerprint, field] : {std::pair{"01234567", "'01234567"}, std::pair{"1234e567", "'1234e567"}}) {
    r.attempt.fingerprint = fingerprint;
    EXPECT_TRUE(CsvLine(r).ends_with(std::string(",") + field + "\r\n")) << CsvLine(r);
  }
}

// What a spreadsheet would run as a formula keeps a leading apostrophe, in
// every text column, quoted or not; the same character further in is text.
TEST(CsvExport, FieldsThatLookLikeFormulasStayText) {
  // The apostrophe is wanted where a spreadsheet would show something else: 0012 would lose its
  // zeros, 1.10 would become 1.1, and 1234567890123456 has one digit more than the 15 it keeps.
  // 100 and 0 look the same as numbers, so they stay bare. In a quoted field the apostrophe goes
  // inside the quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"=1+2", "'=1+2"},
      {"+33 chips", "'+33 chips"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "\"'\tTab\""},
      {"\rcr", "\"'\rcr\""},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"a=1+2", "a=1+2"},
      {"'=kept", "'=kept"},
      {"", ""},
      // Texts a spreadsheet would show as another number, date or time.
      {"0012", "'0012"},
      {"1.10", "'1.10"},
      {"12E4", "'12E4"},
      {"2024-05-01", "'2024-05-01"},
      {"12:30", "'12:30"},
      {"3DPRINTER", "3DPRINTER"},
      {"100", "100"},
      {"1234567890123456", "'1234567890123456"},
      {"0", "0"},
      {"1,234.5", "\"'1,234.5\""},
      {"5%", "'5%"},
      {"1.1.0", "1.1.0"},
      {"1e", "1e"},
      {"7 chips", "7 chips"},
  };
  for (const auto& [text, field] : cases) {
    Record r;
    r.attempt = MakeAttempt(1, 2);
    // The same text goes into three columns. Each search below includes the fixed neighbours, such
    // as BENCH-3 and 1.0.0, so a match in another column does not count.
    r.attempt.user = text;
    r.attempt.writerPort = text;
    r.outcome = Outcome{false, 1, text, false, 3};
    const std::string line = CsvLine(r);
    EXPECT_NE(line.find(std::string(",BENCH-3,") + field + ",1.0.0,"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(",512,") + field + ",0x"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(",failed,0x1,") + field + ",0,3,"), std::string::npos) << line;
  }
}

// A person may open the file with the semicolon or the tab as separator, or
// without quotes: each part a separator starts must stay text as well.
TEST(CsvExport, FormulasAfterAnySeparatorStayText) {
  // Blanks and quotes that begin a part are looked past, and the apostrophe goes before them: a;
  // @SUM(A1) becomes a;' @SUM(A1). In a;\t=1 the tab opens one part and ends it as well, so both
  // the tab and the = get an apostrophe. A separator with nothing after it gets none.
  const std::pair<const char*, const char*> cases[] = {
      {"x;=1+1", "\"x;'=1+1\""},
      {"x\t=1+1", "\"x\t'=1+1\""},
      {"a,=1", "\"a,'=1\""},
      {"a; @SUM(A1)", "\"a;' @SUM(A1)\""},
      {"a;\"=1\"", "\"a;'\"\"=1\"\"\""},
      {"line\n-5", "\"line\n'-5\""},
      {"cr\r+5", "\"cr\r'+5\""},
      {"=1;=2", "\"'=1;'=2\""},
      {"a;\t=1", "\"a;'\t'=1\""},
      {" =1", "' =1"},
      {"a;b", "\"a;b\""},
      {"a;", "\"a;\""},
      {"tab\tonly", "\"tab\tonly\""},
      {"a,\"y\"", "\"a,\"\"y\"\"\""},
  };
  for (const auto& [text, field] : cases) {
    Record r;
    r.attempt = MakeAttempt(1, 2);
    r.outcome = Outcome{false, 1, text, false, 3};
    const std::string line = CsvLine(r);
    EXPECT_NE(line.find(std::string(",failed,0x1,") + field + ",0,3,"), std::string::npos) << line;
    // Split wherever any importer might: no part begins a formula.
    std::string_view rest(field);
    while (!rest.empty()) {
      const size_t cut = rest.find_first_of(",;\t\r\n");
      const std::string_view part = rest.substr(0, cut);
      // Skips what an importer may drop before it reads the part. For x;'=1+1 the parts begin with
      // x and the apostrophe, so neither is a formula.
      const size_t start = part.find_first_not_of(" \"");
      if (start != std::string_view::npos) {
        EXPECT_EQ(std::string_view("=+-@").find(part[start]), std::string_view::npos) << text << ": " << part;
      }
      // Must come before the next step: npos + 1 wraps to 0, so nothing would be removed and the
      // loop would not end.
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
}

// Codes of digits only would lose leading zeros, digits past 15, or turn
// into exponents in a spreadsheet: they are written as hexadecimal with 0x.
TEST(CsvExport, HexadecimalColumnsKeepEveryDigit) {
  // Codes are padded to 16 digits. Bare, 12E4 could be read as 12 times ten to the fourth, or
  // 120000. The serial text 00012E4 gets the same 0x but keeps its own length.
  const std::pair<uint64_t, const char*> codes[] = {
      {0x1234, "0x0000000000001234"},
      {0x1234567890123457, "0x1234567890123457"},
      {0x12E4, "0x00000000000012E4"},
      {0, "0x0000000000000000"},
  };
  for (const auto& [code, field] : codes) {
    Record r;
    r.attempt = MakeAttempt(code, 100);
    r.attempt.serialText = "00012E4";
    r.attempt.serialFormat = 0;
    const std::string line = CsvLine(r);
    EXPECT_NE(line.find(std::string(",") + field + ",100,0x00012E4,0,unknown,"), std::string::npos) << line;
  }
}

TEST(CsvExport, QuotesFieldsWithCommasQuotesAndLineEnds) {
  // A quote inside a field is doubled and the field is quoted, so a single quote alone becomes
  // four. UTF-8 text passes through byte for byte and needs no quotes of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\r\nnext", "\"line\r\nnext\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"\"", "\"\"\"\""},
      {"\xE8\x8A\xAF\xE7\x89\x87\xE6\x9C\xAA\xE6\x89\xBE\xE5\x88\xB0", "\xE8\x8A\xAF\xE7\x89\x87\xE6\x9C\xAA\xE6\x89\xBE\xE5\x88\xB0"},
      {"\xE8\x8A\xAF\xE7\x89\x87, \"\xE9\x94\x99\"", "\"\xE8\x8A\xAF\xE7\x89\x87, \"\"\xE9\x94\x99\"\"\""},
  };
  for (const auto& [message, field] : cases) {
    Record r;
    r.attempt = MakeAttempt(1, 2);
    r.outcome = Outcome{false, 1, message, false, 3};
    r.attempt.computer = message;
    const std::string line = CsvLine(r);
    EXPECT_TRUE(line.starts_with(r.attempt.timeUtc + "," + field + ",operator,")) << line;
    EXPECT_NE(line.find(std::string(",failed,0x1,") + field + ",0,3,"), std::string::npos) << line;
  }
}

class CsvExportStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test uses a store that did not
    // open.
    ASSERT_TRUE(OpenSqliteRecordStore(folder_.File("Production.db"), {}, store_).Ok());
    // The second time is exactly midnight, so an export from 2024-05-02 shows that the chosen
    // day's first moment is included.
    const char* times[] = {"2024-05-01T10:00:00.000Z", "2024-05-02T00:00:00.000Z", "2024-05-03T10:00:00.000Z"};
    uint64_t serial = 100;
    for (const char* time : times) {
      RecordId id = 0;
      ASSERT_TRUE(store_->BeginAttempt(MakeAttempt(0xC0FFEE01, serial++, time), id).Ok());
      // The line end inside the message stays in the quoted field, so each record takes two lines
      // of the file.
      ASSERT_TRUE(store_->FinishAttempt(id, Outcome{true, 0, "done, \"really\"\r\n\xE5\xA5\xBD", true, 1}).Ok());
    }
  }

  std::string Export(const std::string& from) {
    std::string out;
    EXPECT_TRUE(ExportCsv(*store_, from, [&](std::string_view piece) {
                  out += piece;
                  return true;
                }).Ok());
    return out;
  }

  // Declared before store_, so it is destroyed after it: the store is gone before the folder that
  // holds its database.
  TempFolder folder_;
  std::unique_ptr<RecordStore> store_;
};

TEST_F(CsvExportStoreTest, ExportsTheRecordsFromAChosenDay) {
  struct FromCase {
    const char* from;
    std::vector<uint64_t> serials;
  };
  const FromCase cases[] = {{"", {100, 101, 102}}, {"2024-05-02", {101, 102}}, {"2024-05-04", {}}};
  for (const FromCase& c : cases) {
    std::string expected = CsvPreamble();
    std::string from = c.from;
    // Builds the expected export from the store's own records in their order, so ExportCsv must
    // write the preamble and those lines and nothing else. The serials are checked separately
    // below, since both sides would share a mistake in choosing the days.
    EXPECT_TRUE(store_->ForEachRecord(from, [&](const Record& r) {
                  expected += CsvLine(r);
                  return true;
                }).Ok());
    const std::string csv = Export(c.from);
    EXPECT_EQ(csv, expected) << c.from;
    for (uint64_t s : c.serials) {
      EXPECT_NE(csv.find(",0x00000000C0FFEE01," + std::to_string(s) + ","), std::string::npos) << c.from;
    }
    // One line end for the header and two for each record: 7, 5 and 1 for the three cases.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(1 + 2 * c.serials.size())) << c.from;
  }
}

// On success the target holds exactly what the sink export gives, and the .part file beside it is
// gone. When the folder does not exist, the status is Unavailable and its reason names that
// folder.
TEST_F(CsvExportStoreTest, FileReplacesTheOldOneAndLeavesNoPartBehind) {
  const std::string path = folder_.File("records.csv");
  WriteBytes(path, "old contents");
  ASSERT_TRUE(ExportCsvFile(*store_, "", path).Ok());
  EXPECT_EQ(ReadBytes(path), Export(""));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  const std::string nowhere = folder_.File("missing/records.csv");
  const StoreStatus status = ExportCsvFile(*store_, "", nowhere);
  EXPECT_EQ(status.code, StoreCode::Unavailable);
  EXPECT_NE(status.reason.find(folder_.File("missing")), std::string::npos) << status.reason;
}

TEST_F(CsvExportStoreTest, AFailingSinkStopsTheExport) {
  int calls = 0;
  // Refuses the very first piece. The export must not offer another one, though three records are
  // waiting, and must report the refusal as a failure.
  const StoreStatus status = ExportCsv(*store_, "", [&](std::string_view) {
    ++calls;
    return false;
  });
  EXPECT_EQ(status.code, StoreCode::Unavailable);
  EXPECT_EQ(calls, 1);
}

// The audit trail keeps the records' defences: an old or new value that a
// spreadsheet would run or renumber stays text.
TEST(AuditCsv, HeaderAndALineWithTheSpreadsheetDefences) {
  EXPECT_EQ(AuditCsvPreamble(), "\xEF\xBB\xBFtime_utc,computer,user,station_folder,station_id,engineer,event,"
                                "old_value,new_value\r\n");
  // The true flag is written as 1. The old value gets an apostrophe for its leading zeros, the new
  // one for its =, inside the quotes that its own quotes make necessary.
  const AuditEvent e{"2024-05-01T08:00:00.000Z", "BENCH-1", "op", "C:\\Station", "ab12", true,
                     "serial", "0001234", "=HYPERLINK(\"x\")"};
  EXPECT_EQ(AuditCsvLine(e), "2024-05-01T08:00:00.000Z,BENCH-1,op,C:\\Station,ab12,1,serial,'0001234,"
                             "\"'=HYPERLINK(\"\"x\"\")\"\r\n");
}

}  // namespace
}  // namespace tesvar::records
