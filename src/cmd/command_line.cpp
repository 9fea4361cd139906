/*
 * Turns the program's arguments, command word first, into a filled command line or into a refusal
 * with its reason; it runs no command itself. The engineer, setup, records and serve commands
 * check their own arguments and return at once. The others share one option loop, followed by the
 * rules that need several options together, which therefore hold in whatever order the options
 * were typed. The ok flag is set as the last step before a result is returned, and a refusal
 * starts from a fresh result, so a half-filled line does not get out with an error.
 */
#include "cmd/command_line.h"

#include <algorithm>
#include <optional>

#include "common/utf8_text.h"
#include "dashboard/serve_options.h"
#include "records/postgres_schema.h"

namespace tesvar::cmd {

namespace {

// A calendar day "YYYY-MM-DD".
bool IsDayText(TextView text) {
  // The length is settled first, so the fixed positions read here and below are all inside the
  // text.
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return false;
  int v[3] = {0, 0, 0};
  // Offsets and lengths of year, month and day: "2024-02-29" gives v = {2024, 2, 29}.
  const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int part = 0; part < 3; ++part) {
    for (size_t i = 0; i < lengths[part]; ++i) {
      const char16_t c = text[starts[part] + i];
      if (c < u'0' || c > u'9') return false;
      v[part] = v[part] * 10 + (c - u'0');
    }
  }
  // February is allowed 29 days here; the leap year test below takes the 29th away again from
  // ordinary years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > kDays[v[1] - 1]) return false;
  // 2024 and 2000 are leap years, 1900 is not, so "1900-02-29" passes the table and is refused by
  // the return below.
  const bool leap = (v[0] % 4 == 0 && v[0] % 100 != 0) || v[0] % 400 == 0;
  return !(v[1] == 2 && v[2] == 29 && !leap);
}

// Builds a new result instead of marking the one in progress, so that options read before the
// error are dropped.
ParsedCommandLine Refuse(Text why) {
  ParsedCommandLine parsed;
  parsed.error = std::move(why);
  return parsed;
}

// Takes 1 to 16 digits in either case, which is at most 64 bits. A 0x prefix is refused, because x
// is no digit.
bool IsHexCode(TextView text) {
  if (text.empty() || text.size() > 16) return false;
  for (char16_t c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

// records report --from DAY [--to DAY] [--project FILE] [--code HEX] REPORT.html
ParsedCommandLine ParseReport(const std::vector<Text>& args, ParsedCommandLine& parsed) {
  // This refers into the caller's result, which is returned by copy on success. A refusal returns
  // a fresh one instead.
  CommandLine& line = parsed.line;
  line.command = Command::RecordsReport;
  for (size_t i = 2; i < args.size(); ++i) {
    // Points at the field the option fills; null means that the word is no option with a value, so
    // it can only be the report file or an error.
    Text* value = args[i] == u"--from"      ? &line.fromDay
                  : args[i] == u"--to"      ? &line.toDay
                  : args[i] == u"--project" ? &line.reportProject
                  : args[i] == u"--code"    ? &line.reportCode
                                            : nullptr;
    if (value) {
      // A field that is already filled shows that the option was given before. That works because
      // an empty value is refused here too. The next word is taken whatever it looks like: "--from
      // --to" stores "--to" as the day, which the day check below refuses.
      if (!value->empty() || i + 1 >= args.size() || args[i + 1].empty()) {
        return Refuse(args[i] + u" of records report needs one value, once");
      }
      *value = args[++i];
    } else if (args[i].rfind(u"--", 0) == 0 || !line.exportFile.empty()) {
      // Searching backwards from position 0 can match only at the start, so this refuses words
      // that begin with two dashes, and also a second file name.
      return Refuse(u"unknown option \"" + args[i] + u"\" of records report");
    } else {
      line.exportFile = args[i];
    }
  }
  if (line.fromDay.empty()) return Refuse(u"records report needs --from YYYY-MM-DD");
  // The end day is optional and skipped when empty. The days are checked after the loop, so a
  // missing --from is reported before a malformed --to.
  for (const Text* day : {&line.fromDay, &line.toDay}) {
    if (!day->empty() && !IsDayText(*day)) return Refuse(u"records report takes days as YYYY-MM-DD, not \"" + *day + u"\"");
  }
  // Both days have passed the format check and are zero-padded with the year first, so comparing
  // them as text compares them as dates: "2024-02-01" comes before "2024-10-01". Equal days are
  // accepted and mean a single day.
  if (!line.toDay.empty() && line.toDay < line.fromDay) return Refuse(u"records report: --to is before --from");
  if (!line.reportCode.empty() && !IsHexCode(line.reportCode)) {
    return Refuse(u"--code takes up to 16 hexadecimal digits, not \"" + line.reportCode + u"\"");
  }
  if (line.exportFile.empty()) return Refuse(u"records report needs the HTML file to write");
  parsed.ok = true;
  return parsed;
}

// records archive --before DAY FILE
ParsedCommandLine ParseArchive(const std::vector<Text>& args, ParsedCommandLine& parsed) {
  CommandLine& line = parsed.line;
  line.command = Command::RecordsArchive;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == u"--before") {
      // An empty beforeDay means that the option has not been seen yet. An empty value cannot blur
      // that, as the day check that follows refuses it at once.
      if (!line.beforeDay.empty() || i + 1 >= args.size()) return Refuse(u"--before needs one day, YYYY-MM-DD, once");
      line.beforeDay = args[++i];
      if (!IsDayText(line.beforeDay)) return Refuse(u"--before takes a day as YYYY-MM-DD, not \"" + line.beforeDay + u"\"");
    } else if (args[i].rfind(u"--", 0) == 0 || !line.exportFile.empty() || args[i].empty()) {
      return Refuse(u"unknown option \"" + args[i] + u"\" of records archive");
    } else {
      line.exportFile = args[i];
    }
  }
  if (line.beforeDay.empty()) return Refuse(u"records archive needs --before YYYY-MM-DD");
  if (line.exportFile.empty()) return Refuse(u"records archive needs the archive file to write");
  parsed.ok = true;
  return parsed;
}

// A decimal count from 1 to kMaxChipCount, digits only.
std::optional<uint32_t> ParseCount(TextView text) {
  // Seven digits reach 9,999,999 at most, so the sum cannot overflow 32 bits before it is compared
  // with kMaxChipCount. Leading zeros count as digits: "0000012" is 12, while "00000012" is
  // refused for its length.
  if (text.empty() || text.size() > 7) return std::nullopt;
  uint32_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  if (value == 0 || value > kMaxChipCount) return std::nullopt;
  return value;
}

// Which command takes which of the options that not every command takes.
bool Takes(Command command, TextView option) {
  // Each row names an option and whether the program, gang and gang-site commands take it. The
  // handler is parsed as a gang and so uses the gang column.
  static constexpr struct {
    const char16_t* option;
    bool program, gang, site;
  } kOptions[] = {
      {u"--project", true, true, true},          {u"--count", true, true, false},
      {u"--writer", true, false, true},          {u"--firmware-update", true, true, true},
      {u"--skip-used-serials", true, true, true}, {u"--writers", false, true, false},
      {u"--total", false, true, false},          {u"--stop-on-failure", false, true, false},
      {u"--resume-site", false, true, false},
  };
  for (const auto& o : kOptions) {
    if (option != o.option) continue;
    // These two commands take the project and no other option of the table, whatever the columns
    // say.
    if (command == Command::GangWriters || command == Command::GangWatch) {
      return option == std::u16string_view(u"--project");
    }
    // A command without a column, such as writers or doctor, takes none of the listed options.
    return command == Command::Program    ? o.program
           : command == Command::Gang     ? o.gang
           : command == Command::GangSite ? o.site
                                          : false;
  }
  // An option that is not in the table passes. The option loop then checks it against its command
  // or refuses it as unknown, so a new option limited to some commands needs a row here or a test
  // there.
  return true;
}

// "all", or names and identities separated by commas.
bool SplitWriters(const Text& list, std::vector<Text>& writers) {
  // An empty list with a true result stands for every writer, so callers must not read it as no
  // writer at all.
  writers.clear();
  if (list == u"all") return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(u',', start);
    Text item = list.substr(start, comma == Text::npos ? Text::npos : comma - start);
    // Refuses "a,,b", a comma at either end and an empty list, since each of them yields an empty
    // item. The word all is refused beside other names, because it would contradict them.
    if (item.empty() || item == u"all") return false;
    writers.push_back(std::move(item));
    // For "a,b" the first round stores "a" and moves start to 2; the second finds no comma, stores
    // "b" and ends here. After a false result the vector may hold the items read so far, which the
    // caller drops with its refusal.
    if (comma == Text::npos) return true;
    start = comma + 1;
  }
}

// engineer set-password | reset-password | release PROJECT | set KEY [VALUE]:
// no password ever on the line.
ParsedCommandLine ParseEngineer(const std::vector<Text>& args) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  const Text what = args.size() >= 2 ? args[1] : Text();
  // The exact count matters: a password typed after the command makes the whole line a refusal
  // instead of being silently ignored.
  if ((what == u"set-password" || what == u"reset-password") && args.size() == 2) {
    line.command = what == u"set-password" ? Command::EngineerSetPassword : Command::EngineerResetPassword;
  } else if (what == u"release" && args.size() == 3 && !args[2].empty() && args[2].rfind(u"--", 0) != 0) {
    // A project name that is empty or begins with two dashes has fallen through to the general
    // refusal, so a mistyped option is not released as a file.
    line.command = Command::EngineerRelease;
    line.project = args[2];
  } else if (what == u"set" && (args.size() == 3 || args.size() == 4)) {
    line.command = Command::EngineerSetMachine;
    line.machineKey = args[2];
    // Leaving VALUE out and giving an empty one come to the same thing: an empty machineValue,
    // which clears the setting for this computer.
    line.machineValue = args.size() == 4 ? args[3] : Text();
    // OperatorMode and Records are switches with a fixed set of values. The Database text is
    // passed on unchecked, and key names must match in case.
    const bool onOff = line.machineKey == u"OperatorMode" || line.machineKey == u"Records";
    if (!onOff && line.machineKey != u"Database") {
      return Refuse(u"engineer set takes OperatorMode, Records or Database");
    }
    if (onOff && !line.machineValue.empty() && line.machineValue != u"on" && line.machineValue != u"off") {
      return Refuse(u"engineer set OperatorMode and Records take on or off (or nothing: the station folders decide)");
    }
  } else {
    return Refuse(
        u"engineer takes set-password, reset-password, release PROJECT.wqf or set KEY [VALUE]; the password is "
        u"asked, never given");
  }
  parsed.ok = true;
  return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<Text>& args) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  if (args.empty()) return Refuse(u"no command given; see TesvarCmd --help");
  const Text& command = args[0];
  if (command == u"--help" || command == u"-h" || command == u"/?" || command == u"help") {
    line.command = Command::Help;
  } else if (command == u"--version") {
    line.command = Command::Version;
  } else if (command == u"program") {
    line.command = Command::Program;
  } else if (command == u"gang") {
    line.command = Command::Gang;
  } else if (command == u"handler") {
    // The handler is a gang with a flag. It shares the gang's row of allowed options, and the loop
    // below then adds --listen and --token-file for it and takes --count and --resume-site away.
    line.command = Command::Gang;
    line.handler = true;
  } else if (command == u"gang-site") {
    line.command = Command::GangSite;
  } else if (command == u"gang-writers") {
    line.command = Command::GangWriters;
  } else if (command == u"gang-watch") {
    line.command = Command::GangWatch;
  } else if (command == u"writers") {
    line.command = Command::Writers;
  } else if (command == u"engineer") {
    return ParseEngineer(args);
  } else if (command == u"doctor") {
    line.command = Command::Doctor;
  } else if (command == u"setup") {
    // The second word is checked before the count, so that a missing or wrong subcommand gets its
    // own message and not the one about the file.
    if (args.size() < 2 || args[1] != u"merge-settings") return Refuse(u"setup needs merge-settings; see TesvarCmd --help");
    if (args.size() != 3 || args[2].empty() || args[2].rfind(u"--", 0) == 0) {
      return Refuse(u"setup merge-settings needs the shipped Setting.ini, and nothing else");
    }
    line.command = Command::SetupMergeSettings;
    line.shippedSettings = args[2];
    parsed.ok = true;
    return parsed;
  } else if (command == u"records") {
    if (args.size() < 2) return Refuse(u"records needs export, audit, report, archive, summary, schema or check; see TesvarCmd --help");
    // Must come before the test for commands without options, which would refuse the role. A bare
    // "records schema" skips this block and is settled there, with no role set.
    if (args[1] == u"schema" && args.size() > 2) {
      Text role;
      if (args.size() == 4 && args[2] == u"--station-role") {
        role = args[3];
      } else if (args.size() == 3 && args[2].rfind(u"--station-role=", 0) == 0) {
        // Cuts off the 15 characters of "--station-role=", so "--station-role=line1" leaves
        // "line1".
        role = args[2].substr(15);
      } else {
        return Refuse(u"records schema takes --station-role ROLE and nothing else");
      }
      // The name stands in the script as it is: a plain one only.
      if (!records::IsPlainRoleName(ToUtf8(role))) {
        return Refuse(u"--station-role takes 1 to 63 lower-case letters, digits and underscores, not \"" + role +
                      u"\"");
      }
      line.command = Command::RecordsSchema;
      line.stationRole = role;
      parsed.ok = true;
      return parsed;
    }
    // None of these three takes anything after its name; a schema with a role has already returned
    // above.
    if (args[1] == u"summary" || args[1] == u"schema" || args[1] == u"check") {
      if (args.size() > 2) return Refuse(u"records " + args[1] + u" takes no options");
      line.command = args[1] == u"summary" ? Command::RecordsSummary
                     : args[1] == u"schema" ? Command::RecordsSchema
                                            : Command::RecordsCheck;
      parsed.ok = true;
      return parsed;
    }
    if (args[1] == u"report") return ParseReport(args, parsed);
    if (args[1] == u"archive") return ParseArchive(args, parsed);
    if (args[1] != u"export" && args[1] != u"audit") {
      return Refuse(u"unknown records command \"" + args[1] + u"\"; see TesvarCmd --help");
    }
    line.command = args[1] == u"audit" ? Command::RecordsAudit : Command::RecordsExport;
    // Export and audit differ only in the command stored above and in the wording of their
    // refusals. The loop begins at 2, after the two command words.
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] == u"--from") {
        // A second --from is noticed by the day already stored, which can no longer be empty once
        // it has passed the check below.
        if (!line.fromDay.empty() || i + 1 >= args.size()) return Refuse(u"--from needs one day, YYYY-MM-DD");
        line.fromDay = args[++i];
        if (!IsDayText(line.fromDay)) return Refuse(u"--from takes a day as YYYY-MM-DD, not \"" + line.fromDay + u"\"");
      } else if (args[i].rfind(u"--", 0) == 0 || !line.exportFile.empty()) {
        return Refuse(u"unknown option \"" + args[i] + u"\" of records " + args[1]);
      } else {
        line.exportFile = args[i];
      }
    }
    if (line.exportFile.empty()) return Refuse(u"records " + args[1] + u" needs the CSV file to write");
    parsed.ok = true;
    return parsed;
  } else if (command == u"serve") {
    line.command = Command::Serve;
    // Writing a token is a separate action and is recognised only directly after serve. Anywhere
    // else the option reaches the loop below and is refused there.
    if (args.size() > 1 && args[1] == u"--new-token") {
      if (args.size() != 3 || args[2].empty()) return Refuse(u"serve --new-token takes the file to write, and nothing else");
      line.newTokenFile = args[2];
      parsed.ok = true;
      return parsed;
    }
    for (size_t i = 1; i < args.size(); ++i) {
      // For a word that is neither option the reference falls to tokenFile as well, so the name
      // test below has to refuse it before anything is assigned.
      Text& value = args[i] == u"--listen" ? line.listen : line.tokenFile;
      if ((args[i] != u"--listen" && args[i] != u"--token-file") || !value.empty() || i + 1 >= args.size() ||
          args[i + 1].empty()) {
        return Refuse(u"serve takes --listen ADDRESS:PORT and --token-file FILE, each once");
      }
      value = args[++i];
    }
    // Parsed for the checks alone: the line keeps the address as text. Without --listen the
    // default address is the one tested for loopback.
    dashboard::ListenAddress address;
    if (!line.listen.empty() && !dashboard::ParseListenAddress(ToUtf8(line.listen), address)) {
      return Refuse(u"--listen takes an IPv4 address and a port, as 127.0.0.1:8470, not \"" + line.listen + u"\"");
    }
    // Tested after the loop, because --token-file may follow --listen. An address that other
    // computers could reach is refused unless a token file is named.
    if (!dashboard::IsLoopback(address) && line.tokenFile.empty()) {
      return Refuse(u"serve --listen on another address than 127.0.0.1 needs --token-file");
    }
    parsed.ok = true;
    return parsed;
  } else {
    return Refuse(u"unknown command \"" + command + u"\"; see TesvarCmd --help");
  }
  // With no further argument these two pass through the empty option loop and the final rules, and
  // return as successes at the end.
  if ((line.command == Command::Help || line.command == Command::Version) && args.size() > 1) {
    return Refuse(u"\"" + command + u"\" takes no options");
  }

  // A new user asks the gang itself how it works.
  if (line.command == Command::Gang && args.size() == 2 && (args[1] == u"--help" || args[1] == u"-h")) {
    // The handler also carries the gang command, so "handler --help" ends here too. Together with
    // any other argument --help goes into the loop and is refused as unknown.
    line.command = Command::Help;
    parsed.ok = true;
    return parsed;
  }
  // These mark options that may be given once. The flag seenFirmware belongs to --firmware-update;
  // plain --firmware, --skip-used-serials and --engineer have no mark, as repeating them changes
  // nothing. The resume, listen and token options use their own non-empty value as the mark.
  bool seenProject = false, seenCount = false, seenWriter = false, seenFirmware = false, seenJson = false,
       seenWriters = false, seenTotal = false, seenStop = false;
  size_t resumeArgs = 0;  // the command, the option and its value
  for (size_t i = 1; i < args.size(); ++i) {
    // A copy, because the value is cut off below, while args[i] keeps the word as typed for the
    // refusal at the end of the chain.
    Text option = args[i];
    std::optional<Text> inlineValue;
    // "--count=5" becomes the option "--count" with the inline value "5". Only the first equals
    // sign splits, so "--project=a=b.wqf" names the file "a=b.wqf". This form works in this loop
    // alone, plus --station-role; the commands that returned above want the value as a separate
    // word.
    if (const size_t eq = option.find(u'='); option.rfind(u"--", 0) == 0 && eq != Text::npos) {
      inlineValue = option.substr(eq + 1);
      option.resize(eq);
    }
    // Needs the bare option name, so it must follow the cut at the equals sign.
    if (!Takes(line.command, option)) {
      // The table decides the wording as well: "doctor --count 5" is told that the option belongs
      // to the program command, and "program --total 5" that it belongs to the gang command.
      return Refuse(u"option " + option + (Takes(Command::Program, option) ? u" belongs to the program command"
                                                                            : u" belongs to the gang command"));
    }
    // Takes the inline value or else the next argument, moving i past it so that the loop does not
    // read it as an option. Missing and empty values both give false. The next argument is not
    // examined: "--project --json" takes "--json" as the project file.
    auto value = [&](Text& out) -> bool {
      if (inlineValue) {
        out = *inlineValue;
      } else {
        if (i + 1 >= args.size()) return false;
        out = args[++i];
      }
      return !out.empty();
    };
    // Returns whether the option was seen before and marks it in the same step, so it must be
    // called exactly once for each occurrence.
    auto repeated = [&](bool& seen) {
      const bool was = seen;
      seen = true;
      return was;
    };
    // Only the handler listens, so for the other commands in this loop these two fall through to
    // the refusal of unknown options.
    if (line.handler && (option == u"--listen" || option == u"--token-file")) {
      Text& given = option == u"--listen" ? line.listen : line.tokenFile;
      if (!given.empty()) return Refuse(option + u" given twice");
      if (!value(given)) return Refuse(option + u" needs a value");
      continue;
    }
    // The table lets both through, because it knows the handler only as a gang, so they have to be
    // refused here before the general chain stores them.
    if (line.handler && (option == u"--resume-site" || option == u"--count")) {
      return Refuse(u"option " + option + u" belongs to the gang command; the handler starts each chip");
    }
    if (option == u"--firmware") {
      if (line.command != Command::Writers) return Refuse(u"option --firmware belongs to the writers command");
      if (inlineValue) return Refuse(u"--firmware takes no value");
      line.firmware = true;
    } else if (option == u"--skip-used-serials") {
      if (inlineValue) return Refuse(u"--skip-used-serials takes no value");
      line.skipUsedSerials = true;
    } else if (option == u"--engineer") {
      // The handler passes this test too, as its command is the gang's.
      if (line.command != Command::Program && line.command != Command::Gang) {
        return Refuse(u"option --engineer belongs to the program and gang commands");
      }
      if (inlineValue) return Refuse(u"--engineer takes no value; the password is asked, never given");
      line.engineer = true;
    } else if (option == u"--stop-on-failure") {
      if (inlineValue) return Refuse(u"--stop-on-failure takes no value");
      if (repeated(seenStop)) return Refuse(u"--stop-on-failure given twice");
      line.stopOnFailure = true;
    } else if (option == u"--resume-site") {
      if (!line.resumeSite.empty()) return Refuse(u"--resume-site given twice");
      Text identity;
      // The number of arguments the whole line has when nothing else is on it: "gang
      // --resume-site=ID" is 2, "gang --resume-site ID" is 3. It is compared with the real number
      // after the loop.
      resumeArgs = inlineValue ? 2 : 3;
      const bool given = value(identity);
      // This is true for an empty text as well; the length test below is what refuses that.
      const bool hex = std::all_of(identity.begin(), identity.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      });
      if (!given || (identity.size() != 8 && identity.size() != 40) || !hex) {
        return Refuse(u"--resume-site takes the writer's identity: all 40 hexadecimal digits, or the last 8");
      }
      // Both accepted lengths end up as the same key, the last 8 digits in upper case: 40 digits
      // are cut from position 32, and 8 digits from position 0.
      line.resumeSite = ToUpperAscii(identity.substr(identity.size() - 8));
    } else if (option == u"--writers") {
      if (repeated(seenWriters)) return Refuse(u"--writers given twice");
      Text list;
      // A refused list may leave some names in line.writers, but the refusal returns a fresh
      // result without them.
      if (!value(list) || !SplitWriters(list, line.writers)) {
        return Refuse(u"--writers takes all, or writer names and identities separated by commas");
      }
    } else if (option == u"--total") {
      if (repeated(seenTotal)) return Refuse(u"--total given twice");
      Text total;
      if (!value(total)) return Refuse(u"--total needs a number");
      const std::optional<uint32_t> n = ParseCount(total);
      if (!n) return Refuse(u"--total must be a whole number from 1 to " + DecimalText(uint64_t{kMaxChipCount}) +
                            u", not \"" + total + u"\"");
      // ParseCount does not return 0, so a total other than 0 later shows that the option was
      // given.
      line.total = *n;
    } else if (option == u"--json") {
      if (inlineValue) return Refuse(u"--json takes no value");
      if (repeated(seenJson)) return Refuse(u"--json given twice");
      line.json = true;
    } else if (option == u"--project") {
      if (repeated(seenProject)) return Refuse(u"--project given twice");
      if (!value(line.project)) return Refuse(u"--project needs a project file");
    } else if (option == u"--count") {
      if (repeated(seenCount)) return Refuse(u"--count given twice");
      Text count;
      if (!value(count)) return Refuse(u"--count needs a number");
      const std::optional<uint32_t> n = ParseCount(count);
      if (!n) return Refuse(u"--count must be a whole number from 1 to " + DecimalText(uint64_t{kMaxChipCount}) +
                            u", not \"" + count + u"\"");
      line.count = *n;
      // The number alone cannot tell a typed --count from the default, and the rule against
      // combining it with --total needs to know.
      line.countGiven = true;
    } else if (option == u"--writer") {
      if (repeated(seenWriter)) return Refuse(u"--writer given twice");
      if (!value(line.writer)) return Refuse(u"--writer needs a writer name or identity");
    } else if (option == u"--firmware-update") {
      if (repeated(seenFirmware)) return Refuse(u"--firmware-update given twice");
      Text answer;
      if (!value(answer)) return Refuse(u"--firmware-update needs yes or no");
      // Only these two words in lower case are accepted. Without the option firmwareUpdate keeps
      // its initial value, so a later step can still tell that no answer was given.
      if (answer == u"yes") {
        line.firmwareUpdate = FirmwareUpdate::Yes;
      } else if (answer == u"no") {
        line.firmwareUpdate = FirmwareUpdate::No;
      } else {
        return Refuse(u"--firmware-update takes yes or no, not \"" + answer + u"\"");
      }
    } else {
      // Plain words land here too, as the commands of this loop take no positional arguments:
      // "program a.wqf" is refused because --project is missing before the file name.
      return Refuse(u"unknown option \"" + args[i] + u"\"; see TesvarCmd --help");
    }
  }
  if (line.countGiven && line.total != 0) {
    return Refuse(u"--count (chips per site) and --total (chips of the whole gang) exclude each other");
  }
  if (line.command == Command::GangSite && line.writer.empty()) return Refuse(u"gang-site needs --writer");
  if (line.handler) {
    dashboard::ListenAddress address;
    // Set before parsing, so that the handler's own port applies when no --listen is given. As
    // with serve, the parsed address only feeds the checks below, and the line keeps the text.
    address.port = kHandlerListenPort;
    if (!line.listen.empty() && !dashboard::ParseListenAddress(ToUtf8(line.listen), address)) {
      return Refuse(u"--listen takes an IPv4 address and a port, as 127.0.0.1:8475, not \"" + line.listen + u"\"");
    }
    if (!dashboard::IsLoopback(address) && line.tokenFile.empty()) {
      return Refuse(u"handler --listen on another address than 127.0.0.1 needs --token-file");
    }
  }
  // "gang --resume-site=0123ABCD --json" has 3 arguments against the expected 2 and is refused.
  // Comparing the counts catches every companion option without naming each one, including those
  // added later.
  if (!line.resumeSite.empty() && args.size() != resumeArgs) {
    return Refuse(u"--resume-site asks a running gang and takes no other option");
  }
  parsed.ok = true;
  return parsed;
}

// One literal joined from its lines, with the breaks written by hand. Nothing ties it to the
// parser, so a change to an option, a default, a limit or an exit code must be made here as well.
// The parser also accepts gang-site, gang-writers and gang-watch, which this text does not list.
Text HelpText() {
  return u"TesvarCmd: the Tesvar station without a window, for test racks and automated handlers.\n"
         u"It uses the Setting.ini, the ZSystem libraries, the project files and the profile\n"
         u"counters of the window beside it. Only one station, window or command line, drives\n"
         u"a station folder's bench at a time.\n"
         u"\n"
         u"Commands:\n"
         u"  TesvarCmd program [--project FILE.wqf] [--count N] [--writer NAME|IDENTITY]\n"
         u"                    [--firmware-update yes|no] [--skip-used-serials] [--engineer]\n"
         u"                    [--json]\n"
         u"      Programs N chips (default 1) one after another with the project's code, serial\n"
         u"      number, formats, auto-increment and packages. Without --project: the project\n"
         u"      the window used last, else DefaultSetting.wqf. With auto-increment the stepped\n"
         u"      serial number is written back into the project file after every good chip.\n"
         u"      --writer picks a writer by its name or its 40-digit hexadecimal identity.\n"
         u"      --firmware-update yes lets a run go on when the writer asks for a firmware\n"
         u"      update; without it nothing is programmed and the exit code is 5.\n"
         u"      One line per chip: number, result, code, serial number, error code, writer\n"
         u"      message, duration in ms; with --json one JSON object per line.\n"
         u"      Ctrl+C lets the chip in progress finish, counts it, and stops.\n"
         u"      When the serial number was programmed before, the batch stops (exit code 6)\n"
         u"      unless --skip-used-serials is given: then it goes on with the next serial\n"
         u"      number that was never programmed for the code.\n"
         u"      In operator mode only the project released for this computer is\n"
         u"      programmed (any other is refused); --engineer asks the engineer password.\n"
         u"      Before the first chip it prints the product fingerprint: equal on every\n"
         u"      station that programs the same product.\n"
         u"  TesvarCmd gang [--project FILE.wqf] [--writers all|ID,ID,...] [--count N | --total N]\n"
         u"                 [--firmware-update yes|no] [--skip-used-serials] [--stop-on-failure] [--json]\n"
         u"      Gang programming: several writers attached to this computer program at once.\n"
         u"      Each writer is a site, run by a process of its own, so that a fault of one\n"
         u"      writer or its library stays in its site. --writers names the sites by writer\n"
         u"      name or identity (all 40 hexadecimal digits, or the last 8); all (the\n"
         u"      default) takes every attached writer. --count N: every site programs N good\n"
         u"      chips. --total N: a lot of exactly N good chips across the sites; no site\n"
         u"      starts a chip the lot may not need. Without either the gang runs until Ctrl+C.\n"
         u"      A site whose chip fails goes on with its next chip, which gets the failed\n"
         u"      chip's serial number; --stop-on-failure ends the whole gang after the chips\n"
         u"      in progress instead. A site whose chips fail [Production] SiteFailureLimit\n"
         u"      times in a row (3 by default, 0 for never) pauses until R is pressed in the\n"
         u"      console, or until TesvarCmd gang --resume-site ID (the writer's identity, or its\n"
         u"      last 8 hexadecimal digits) asks the running gang from another program. A site\n"
         u"      whose worker ends, is silent for [Production] SiteSilentSeconds while it\n"
         u"      programs, or whose writer action outlasts WriterActionLimitSeconds, is lost\n"
         u"      and its worker ended; its chip counts against the lot until then, and one\n"
         u"      without a result is reported unknown, not counted. The other sites go on.\n"
         u"      Every site claims each serial number from the production records, so none\n"
         u"      is programmed twice: the project needs auto-increment and Records=on. One\n"
         u"      line per site, updated in place; redirected or with --json one JSON object\n"
         u"      per event; a summary per site and in total at the end.\n"
         u"  TesvarCmd handler [--project FILE.wqf] [--writers all|ID,ID,...] [--total N]\n"
         u"                    [--listen ADDRESS:PORT] [--token-file FILE] [--json]\n"
         u"      A gang for an automated handler: its sites, numbered from 1 in the order\n"
         u"      the gang lists them, program when the handler's program says so over a\n"
         u"      line-based ASCII protocol on 127.0.0.1:8475 (another address needs a token\n"
         u"      file, as serve does, and AUTH <token> as the client's first line), one\n"
         u"      client at a time. START <cycle-id> ALL|N,N... programs one chip per site\n"
         u"      named and answers ACK, a RESULT line per site, then DONE; a START whose\n"
         u"      cycle has run programs nothing and answers from the records again.\n"
         u"      HELLO, SITES, RESULT? <cycle-id>, STATUS, RESUME N and QUIT besides.\n"
         u"      The gang's rules apply: claims, guard, records, operator mode, --total.\n"
         u"      Ctrl+C or QUIT ends it after the chips in progress.\n"
         u"  TesvarCmd writers [--json] [--firmware]\n"
         u"      Lists the attached writers: name, kind, port, identity. --firmware also checks\n"
         u"      each writer's firmware state as a press does (ok, ask: a press asks whether to\n"
         u"      go on, or the writer library's error code); nothing is programmed.\n"
         u"  TesvarCmd records export FILE.csv [--from YYYY-MM-DD]\n"
         u"      Writes the production records (all, or from that local day on) as CSV,\n"
         u"      UTF-8; the times in the file are UTC.\n"
         u"  TesvarCmd records report --from YYYY-MM-DD [--to YYYY-MM-DD] [--project FILE]\n"
         u"                           [--code HEX] REPORT.html\n"
         u"      Writes the lot report of those local days (--to: the last one, else the\n"
         u"      --from day), of one project file and code when given: one HTML file any\n"
         u"      browser opens and prints. A lot of over 5000 chips lists them in\n"
         u"      REPORT.csv beside it.\n"
         u"  TesvarCmd records audit FILE.csv [--from YYYY-MM-DD]\n"
         u"      Writes the audit trail (every change of what is programmed, sign-ins and\n"
         u"      resets, with who, where, old and new value) as CSV, UTF-8.\n"
         u"  TesvarCmd records archive --before YYYY-MM-DD FILE\n"
         u"      Moves the finished records from before that local day (yesterday at the\n"
         u"      latest) out of the SQLite records file into FILE, an archive file of the\n"
         u"      same format (made, or added to); attempts without an outcome stay. The\n"
         u"      guard still refuses an archived serial number. Refused while a station\n"
         u"      runs on the records, and in line mode. Stopped at any moment, it loses\n"
         u"      nothing; run it again to complete the move.\n"
         u"  TesvarCmd records summary\n"
         u"      Prints per day: chips ok, failed, first and last serial number.\n"
         u"  TesvarCmd records schema [--station-role ROLE]\n"
         u"      Prints the SQL script that creates the line server's tables, for an\n"
         u"      administrator who does not let the stations create them. With\n"
         u"      --station-role the tables belong to the administrator who runs it, and\n"
         u"      ROLE may only add records, write each outcome once and claim serial numbers.\n"
         u"  TesvarCmd engineer set-password\n"
         u"      Sets or changes this computer's engineer password: asked twice with the\n"
         u"      typing hidden (and the current one first, when one is set). Only a salted\n"
         u"      PBKDF2-SHA-256 hash is kept, in HKLM\\SOFTWARE\\Tesvar\\Operator. Needs an\n"
         u"      administrator's command prompt, as every engineer command below.\n"
         u"  TesvarCmd engineer reset-password\n"
         u"      Sets a new engineer password without the current one (a forgotten or\n"
         u"      damaged one); administrators only.\n"
         u"  TesvarCmd engineer release PROJECT.wqf\n"
         u"      Asks the engineer password and releases the project: in operator mode\n"
         u"      every front end of this computer programs it and no other.\n"
         u"  TesvarCmd engineer set OperatorMode|Records|Database [VALUE]\n"
         u"      Sets the value for every station folder of this computer (on or off;\n"
         u"      Database as in Setting.ini); without VALUE each folder's Setting.ini\n"
         u"      decides again. Asks the engineer password when one is set.\n"
         u"  TesvarCmd records check\n"
         u"      Checks the whole SQLite records file (every page), which opening it does not.\n"
         u"  TesvarCmd doctor [--json]\n"
         u"      Checks the installation: Setting.ini, the ZSystem libraries, the writers, the\n"
         u"      profile, the maker's other software, the production records. One line per\n"
         u"      check with what to do about a failure; exit code 3 when a check fails.\n"
         u"      Changes nothing.\n"
         u"  TesvarCmd setup merge-settings NEW.ini\n"
         u"      Adds to this station's Setting.ini every section and key of NEW.ini (the\n"
         u"      newer version's shipped file) that it lacks; every existing line stays.\n"
         u"      The old file is kept as Setting.ini.<date and time>.bak.\n"
         u"  TesvarCmd serve [--listen ADDRESS:PORT] [--token-file FILE]\n"
         u"      Serves the line's dashboard of the production records to a browser, read\n"
         u"      only, at http://127.0.0.1:8470/ unless --listen says otherwise. Any other\n"
         u"      address needs a token file (one line of at least 16 letters, digits or\n"
         u"      -._~+/=, not a few characters repeated); every request then carries the\n"
         u"      token, else gets 401. Without a token only requests to 127.0.0.1, localhost\n"
         u"      or [::1] (and [Production] DashboardHosts) are answered. Runs until Ctrl+C.\n"
         u"  TesvarCmd serve --new-token FILE\n"
         u"      Writes a new random token (256 bits) to FILE, which must not exist, readable\n"
         u"      by this Windows user only.\n"
         u"  TesvarCmd --help      This text.\n"
         u"  TesvarCmd --version   The station's version.\n"
         u"\n"
         u"Exit codes:\n"
         u"  0  every chip succeeded (or the listing was printed)\n"
         u"  1  a chip failed; the remaining chips were not attempted (gang: the summary\n"
         u"     says which sites failed chips; the other chips were programmed)\n"
         u"  2  usage error: unknown command or option, bad value, unknown writer\n"
         u"  3  set-up failure: Setting.ini, a device library, the project file, the\n"
         u"     maker's other software or another station running, a failed firmware check,\n"
         u"     the production records\n"
         u"  4  no writer connected\n"
         u"  5  the firmware needs an update and --firmware-update yes was not given\n"
         u"  6  the serial number was programmed before and --skip-used-serials was not given\n"
         u"  7  gang: a site was lost (its worker ended or stopped answering)\n"
         u"  130 stopped by Ctrl+C after the chip in progress\n"
         u"\n"
         u"Messages go to standard error in the profile's current language.\n";
}

}  // namespace tesvar::cmd
