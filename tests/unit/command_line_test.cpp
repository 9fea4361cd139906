/*
 * Checks the text edges of the command-line tool without running a command or touching a writer.
 * Argument lists go into ParseCommandLine, which returns either a filled line or a refusal whose
 * error text the tests search for a telling fragment. Chip and writer reports go the other way,
 * out to plain lines and JSON compared character for character, and writer JSON is also parsed
 * back into a report. The last test maps firmware states to the short words that the writer
 * reports carry in their firmware field. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "cmd/chip_report.h"
#include "cmd/command_line.h"
#include "core/firmware_state.h"

namespace tesvar::cmd {
namespace {

// The braces pick the vector's range constructor: the two iterators point to pointers, which are
// no text themselves, so each argument becomes one Text.
std::vector<Text> Args(std::initializer_list<const char16_t*> args) { return {args.begin(), args.end()}; }

TEST(CommandLine, ProgramOptionsInBothSpellings) {
  // The arguments arrive already split, so a value is either the next element or what follows the
  // equals sign, and the space in the writer's name needs no quoting. The json flag stands alone;
  // the table of refused lines below has it turned down with a value.
  const ParsedCommandLine parsed = ParseCommandLine(
      Args({u"program", u"--project", u"C:\\Line\\A.wqf", u"--count=25", u"--writer", u"QN-Writer II",
            u"--firmware-update=yes", u"--json"}));
  // ASSERT ends the test here if the line was refused, so the fields below are not compared on a
  // line that was never accepted. The error is narrowed one code unit at a time, which reads
  // correctly for ASCII text.
  ASSERT_TRUE(parsed.ok) << std::string(parsed.error.begin(), parsed.error.end());
  EXPECT_EQ(parsed.line.command, Command::Program);
  EXPECT_EQ(parsed.line.project, u"C:\\Line\\A.wqf");
  EXPECT_EQ(parsed.line.count, 25u);
  EXPECT_EQ(parsed.line.writer, u"QN-Writer II");
  EXPECT_EQ(parsed.line.firmwareUpdate, FirmwareUpdate::Yes);
  EXPECT_TRUE(parsed.line.json);

  // A bare program command is accepted: it means one chip, an empty project for the caller to deal
  // with, and a firmware answer of NotGiven, which stays distinct from an explicit yes or no.
  const ParsedCommandLine plain = ParseCommandLine(Args({u"program"}));
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.line.count, 1u);
  EXPECT_EQ(plain.line.firmwareUpdate, FirmwareUpdate::NotGiven);
  EXPECT_TRUE(plain.line.project.empty());
}

TEST(CommandLine, RefusedLinesSayWhy) {
  struct Case {
    std::vector<Text> args;
    // A fragment the error must contain, so the wording around it may change freely. It must not
    // be empty, since a search for empty text succeeds at once and the row would prove nothing
    // about the reason.
    const char16_t* because;
  };
  // Rows probe both sides of each rule. A count must be a whole number from 1 to 1000000, so 0,
  // -1, 1000001 and 12x all fail. Days must exist in the calendar as well as have the right shape:
  // 2026-02-30 is refused. A report's code of 17 hexadecimal digits is refused, one digit more
  // than 64 bits can hold. Passwords given as arguments are refused wherever they are tried, with
  // a message that they are never given that way.
  const Case cases[] = {
      {{}, u"no command"},
      {{u"burn"}, u"unknown command"},
      {{u"program", u"--count", u"0"}, u"--count"},
      {{u"program", u"--count", u"-1"}, u"--count"},
      {{u"program", u"--count", u"1000001"}, u"--count"},
      {{u"program", u"--count", u"12x"}, u"--count"},
      {{u"program", u"--count"}, u"--count needs"},
      {{u"program", u"--count", u"2", u"--count", u"3"}, u"twice"},
      {{u"program", u"--project="}, u"--project needs"},
      {{u"program", u"--firmware-update", u"YES"}, u"yes or no"},
      {{u"program", u"--json=1"}, u"no value"},
      {{u"program", u"-x"}, u"unknown option"},
      {{u"writers", u"--project", u"a.wqf"}, u"program command"},
      {{u"--version", u"--json"}, u"no options"},
      {{u"engineer"}, u"set-password"},
      {{u"engineer", u"set-password", u"secret"}, u"never given"},
      {{u"engineer", u"reset"}, u"set-password"},
      {{u"engineer", u"reset-password", u"secret"}, u"never given"},
      {{u"engineer", u"release"}, u"release PROJECT.wqf"},
      {{u"engineer", u"release", u"--project"}, u"release PROJECT.wqf"},
      {{u"engineer", u"release", u"a.wqf", u"b.wqf"}, u"release PROJECT.wqf"},
      {{u"engineer", u"set", u"SerialGuard", u"off"}, u"OperatorMode, Records or Database"},
      {{u"engineer", u"set", u"OperatorMode", u"yes"}, u"on or off"},
      {{u"engineer", u"set"}, u"set KEY [VALUE]"},
      {{u"setup"}, u"merge-settings"},
      {{u"setup", u"merge-settings"}, u"shipped Setting.ini"},
      {{u"setup", u"merge-settings", u"a.ini", u"b.ini"}, u"nothing else"},
      {{u"doctor", u"--count", u"2"}, u"program command"},
      {{u"records", u"check", u"--json"}, u"no options"},
      {{u"records", u"schema", u"--station-role"}, u"--station-role ROLE"},
      {{u"records", u"schema", u"--json"}, u"--station-role ROLE"},
      {{u"records", u"schema", u"--station-role", u"a", u"b"}, u"--station-role ROLE"},
      // A name that would change what the administrator's script does.
      {{u"records", u"schema", u"--station-role", u"x; DROP TABLE runs"}, u"lower-case letters"},
      {{u"records", u"schema", u"--station-role=st\"ation"}, u"lower-case letters"},
      {{u"records", u"schema", u"--station-role", u"Station"}, u"lower-case letters"},
      {{u"records", u"schema", u"--station-role="}, u"lower-case letters"},
      {{u"program", u"--engineer=secret"}, u"never given"},
      {{u"writers", u"--engineer"}, u"program and gang commands"},
      {{u"records", u"audit"}, u"records audit needs the CSV file"},
      {{u"records", u"audit", u"a.csv", u"--engineer"}, u"of records audit"},
      {{u"records", u"audit", u"a.csv", u"--from", u"yesterday"}, u"YYYY-MM-DD"},
      {{u"records", u"report", u"lot.html"}, u"needs --from"},
      {{u"records", u"report", u"--from", u"2026-12-01"}, u"needs the HTML file"},
      {{u"records", u"report", u"--from", u"2026-02-30", u"lot.html"}, u"YYYY-MM-DD"},
      {{u"records", u"report", u"--from", u"2026-12-02", u"--to", u"2026-12-01", u"lot.html"}, u"before --from"},
      {{u"records", u"report", u"--from", u"2026-12-01", u"--code", u"C0FFEE'; --", u"lot.html"}, u"hexadecimal"},
      {{u"records", u"report", u"--from", u"2026-12-01", u"--code", u"12345678901234567", u"lot.html"},
       u"hexadecimal"},
      {{u"records", u"report", u"--from", u"2026-12-01", u"--from", u"2026-12-02", u"lot.html"}, u"once"},
      {{u"records", u"report", u"--from", u"2026-12-01", u"--project"}, u"needs one value"},
      {{u"records", u"report", u"--from", u"2026-12-01", u"a.html", u"b.html"}, u"of records report"},
      {{u"records", u"archive", u"old.db"}, u"needs --before"},
      {{u"records", u"archive", u"--before", u"2026-12-01"}, u"needs the archive file"},
      {{u"records", u"archive", u"--before", u"2026-13-01", u"old.db"}, u"YYYY-MM-DD"},
      {{u"records", u"archive", u"--before"}, u"--before needs"},
      {{u"records", u"archive", u"--before", u"2026-12-01", u"--before", u"2026-12-02", u"old.db"}, u"once"},
      {{u"records", u"archive", u"--before", u"2026-12-01", u"old.db", u"more.db"}, u"of records archive"},
      {{u"records", u"archive", u"--from", u"2026-12-01", u"old.db"}, u"of records archive"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure. The fragment is printed
  // to identify the row, because several rows share the same command.
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_FALSE(parsed.ok) << std::string(c.because, c.because + std::char_traits<char16_t>::length(c.because));
    EXPECT_NE(parsed.error.find(c.because), Text::npos)
        << std::string(parsed.error.begin(), parsed.error.end());
  }
  // The largest count still accepted, paired with the refused 1000001 above; together they pin the
  // limit exactly.
  EXPECT_TRUE(ParseCommandLine(Args({u"program", u"--count", u"1000000"})).ok);
  EXPECT_EQ(ParseCommandLine(Args({u"engineer", u"set-password"})).line.command, Command::EngineerSetPassword);
  EXPECT_EQ(ParseCommandLine(Args({u"engineer", u"reset-password"})).line.command, Command::EngineerResetPassword);
  const ParsedCommandLine release = ParseCommandLine(Args({u"engineer", u"release", u"C:\\P\\line.wqf"}));
  ASSERT_TRUE(release.ok);
  EXPECT_EQ(release.line.command, Command::EngineerRelease);
  EXPECT_EQ(release.line.project, u"C:\\P\\line.wqf");
  // A key given alone is accepted and leaves the value empty, while a set with no key at all is
  // refused above. The value for Database is kept as written, including its own equals sign,
  // whereas OperatorMode refuses anything but on or off.
  const struct {
    std::vector<Text> args;
    Text key;
    Text value;
  } machine[] = {
      {{u"engineer", u"set", u"OperatorMode", u"on"}, u"OperatorMode", u"on"},
      {{u"engineer", u"set", u"Records", u"off"}, u"Records", u"off"},
      {{u"engineer", u"set", u"Records"}, u"Records", u""},
      {{u"engineer", u"set", u"Database", u"DSN=TesvarLine"}, u"Database", u"DSN=TesvarLine"},
  };
  for (const auto& c : machine) {
    const ParsedCommandLine set = ParseCommandLine(c.args);
    ASSERT_TRUE(set.ok) << std::string(set.error.begin(), set.error.end());
    EXPECT_EQ(set.line.command, Command::EngineerSetMachine);
    EXPECT_EQ(set.line.machineKey, c.key);
    EXPECT_EQ(set.line.machineValue, c.value);
  }
  // The engineer option is a bare flag here, last on the line with nothing after it; the form with
  // a value attached is among the refused lines.
  const ParsedCommandLine engineer = ParseCommandLine(Args({u"program", u"--project", u"B.wqf", u"--engineer"}));
  ASSERT_TRUE(engineer.ok);
  EXPECT_TRUE(engineer.line.engineer);
  const ParsedCommandLine audit = ParseCommandLine(Args({u"records", u"audit", u"t.csv", u"--from", u"2026-12-01"}));
  ASSERT_TRUE(audit.ok);
  EXPECT_EQ(audit.line.command, Command::RecordsAudit);
  EXPECT_EQ(audit.line.exportFile, u"t.csv");
  EXPECT_EQ(audit.line.fromDay, u"2026-12-01");
  // The HTML file stands between two options on purpose: it is recognised by not belonging to one,
  // not by its position. The project of a report lands in reportProject, separate from the project
  // that the program command fills, and the code keeps its lower-case spelling.
  const ParsedCommandLine report = ParseCommandLine(Args({u"records", u"report", u"--project", u"C:\\P\\line.wqf",
                                                          u"--from", u"2026-12-01", u"lot.html", u"--to",
                                                          u"2026-12-03", u"--code", u"c0ffee01"}));
  ASSERT_TRUE(report.ok) << std::string(report.error.begin(), report.error.end());
  EXPECT_EQ(report.line.command, Command::RecordsReport);
  EXPECT_EQ(report.line.exportFile, u"lot.html");
  EXPECT_EQ(report.line.fromDay, u"2026-12-01");
  EXPECT_EQ(report.line.toDay, u"2026-12-03");
  EXPECT_EQ(report.line.reportProject, u"C:\\P\\line.wqf");
  EXPECT_EQ(report.line.reportCode, u"c0ffee01");
  const ParsedCommandLine archive =
      ParseCommandLine(Args({u"records", u"archive", u"D:\\Archive\\2026.db", u"--before", u"2026-07-01"}));
  ASSERT_TRUE(archive.ok) << std::string(archive.error.begin(), archive.error.end());
  EXPECT_EQ(archive.line.command, Command::RecordsArchive);
  EXPECT_EQ(archive.line.exportFile, u"D:\\Archive\\2026.db");
  EXPECT_EQ(archive.line.beforeDay, u"2026-07-01");
}

TEST(CommandLine, InstallationCommands) {
  const struct {
    std::vector<Text> args;
    Command command;
    bool json;
    const char16_t* shipped;
    // Rows that leave this out expect an empty role, so they also check that commands without the
    // option do not fill it.
    const char16_t* stationRole = u"";
  } cases[] = {
      {{u"records", u"schema"}, Command::RecordsSchema, false, u""},
      {{u"records", u"schema", u"--station-role", u"line_station"}, Command::RecordsSchema, false, u"", u"line_station"},
      {{u"records", u"schema", u"--station-role=st2"}, Command::RecordsSchema, false, u"", u"st2"},
      {{u"doctor"}, Command::Doctor, false, u""},
      {{u"doctor", u"--json"}, Command::Doctor, true, u""},
      {{u"writers", u"--json", u"--firmware"}, Command::Writers, true, u""},
      {{u"records", u"check"}, Command::RecordsCheck, false, u""},
      {{u"setup", u"merge-settings", u"D:\\New\\Setting.ini"}, Command::SetupMergeSettings, false,
       u"D:\\New\\Setting.ini"},
  };
  // All four fields are compared for every row, so a value that strays into another command's
  // field shows up too.
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    ASSERT_TRUE(parsed.ok) << std::string(parsed.error.begin(), parsed.error.end());
    EXPECT_EQ(parsed.line.command, c.command);
    EXPECT_EQ(parsed.line.json, c.json);
    EXPECT_EQ(parsed.line.shippedSettings, c.shipped);
    EXPECT_EQ(parsed.line.stationRole, c.stationRole);
  }
}

TEST(ChipReport, JsonEscapesQuotesControlsAndKeepsChineseAsUtf8) {
  EXPECT_EQ(JsonString(u"a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  EXPECT_EQ(JsonString(u"烧录"), "\"\xE7\x83\xA7\xE5\xBD\x95\"");
  ChipReport report{3, false, u"00FF", u"12", 0x1a2b, u"Verify \"failed\"", 42};
  // The error is text in lower-case hexadecimal without a prefix, so 0x1a2b reads 1a2b. No
  // recorded field appears, because the report is left at its default of recorded.
  EXPECT_EQ(ChipJson(report), "{\"chip\":3,\"result\":\"failed\",\"code\":\"00FF\",\"serial\":\"12\",\"error\":\"1a2b\","
                              "\"message\":\"Verify \\\"failed\\\"\",\"duration_ms\":42}");
  EXPECT_EQ(ChipLine(report), u"chip 3: failed, code 00FF, serial 12, error 1a2b, message \"Verify \"failed\"\", 42 ms");
  // The plain line must stay one line whatever the message holds, so line breaks, tabs and the
  // escape character are spelled out. Quotes inside the message stay bare, as the case above
  // shows, so this form is for reading and the JSON for parsing.
  report.message = u"line 1\r\nline 2\tend\x1b";
  EXPECT_EQ(ChipLine(report),
            u"chip 3: failed, code 00FF, serial 12, error 1a2b, message \"line 1\\r\\nline 2\\tend\\x1b\", 42 ms");
}

// A good chip whose outcome the records did not take yet says so; one that
// was recorded reads as before.
TEST(ChipReport, AGoodChipNotYetRecordedSaysSo) {
  // The line for a good chip drops error and message, while the JSON keeps both, as "0" and empty
  // text. The recorded field is added only once it is false.
  ChipReport report{1, true, u"00FF", u"12", 0, u"", 42};
  EXPECT_EQ(ChipLine(report), u"chip 1: ok, code 00FF, serial 12, 42 ms");
  report.recorded = false;
  EXPECT_EQ(ChipLine(report), u"chip 1: ok, code 00FF, serial 12, not yet recorded, 42 ms");
  EXPECT_EQ(ChipJson(report), "{\"chip\":1,\"result\":\"ok\",\"code\":\"00FF\",\"serial\":\"12\",\"error\":\"0\","
                              "\"message\":\"\",\"duration_ms\":42,\"recorded\":false}");
}

// What `writers --json` writes, the installation check reads back: names
// with quotes, commas, controls and Chinese, with and without a firmware state.
TEST(ChipReport, WriterLinesReadBackAsWritten) {
  // Between them the rows cover an empty port, an empty firmware state, a backslash in a port and
  // a kind above one byte (512).
  const WriterReport writers[] = {
      {u"QN-Writer", 1, u"USB1", "514e57522d310000000000000000000001020304", "ok"},
      {u"Bench \"2\", left\tside", 512, u"", "0102030405060708091011121314151617181920", "error 1a2b"},
      {u"烧录器 A\x01", 1, u"USB\\2", "ffffffffffffffffffffffffffffffffffffffff", ""},
  };
  for (const WriterReport& w : writers) {
    const std::optional<WriterReport> back = ParseWriterJson(WriterJson(w));
    ASSERT_TRUE(back.has_value()) << WriterJson(w);
    EXPECT_EQ(back->name, w.name);
    EXPECT_EQ(back->kind, w.kind);
    EXPECT_EQ(back->port, w.port);
    EXPECT_EQ(back->identity, w.identity);
    EXPECT_EQ(back->firmware, w.firmware);
  }
  EXPECT_EQ(WriterLine(writers[0]), u"QN-Writer  kind 1  port USB1  identity 514e57522d310000000000000000000001020304"
                                    u"  firmware ok");
  // Anything that is not a complete writer object must give no value rather than a half-filled
  // report: empty text, a plain chip line, missing fields, a missing closing brace, an unknown
  // escape (\q), and the JSON of a chip.
  for (const char* other : {"", "chip 1: ok", "{\"name\":\"x\"}", "{\"name\":\"x\",\"kind\":1,\"identity\":\"ab\"",
                            "{\"name\":\"x\\q\",\"kind\":1,\"identity\":\"ab\"}", "{\"chip\":3,\"result\":\"ok\"}"}) {
    EXPECT_FALSE(ParseWriterJson(other).has_value()) << other;
  }
}

// With the first flag set the code decides: 0 is ok, 0x12014 is ask, and 0x1a2b is reported as an
// error in hexadecimal. With it clear, a code of 0 must not read as ok; the second flag then
// chooses between package missing and not checked.
TEST(ChipReport, FirmwareStatesInOneWord) {
  EXPECT_EQ(core::FirmwareStateWord({true, false, 0}), "ok");
  EXPECT_EQ(core::FirmwareStateWord({true, false, 0x12014}), "ask");
  EXPECT_EQ(core::FirmwareStateWord({true, false, 0x1a2b}), "error 1a2b");
  EXPECT_EQ(core::FirmwareStateWord({false, true, 0}), "package missing");
  EXPECT_EQ(core::FirmwareStateWord({false, false, 0}), "not checked");
}

}  // namespace
}  // namespace tesvar::cmd
