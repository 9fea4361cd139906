// TesvarCmd's arguments: any list of arguments is either accepted with
// values inside their ranges or refused with a reason, and what is accepted
// parses the same again when written back canonically. Input: arguments
// separated by NUL.
#include "cmd/command_line.h"
#include "fuzz_support.h"

namespace {

using namespace tesvar;
using namespace tesvar::cmd;

// Turns fuzz bytes into an argument list, parses it, and checks that an accepted result survives a
// round trip. Canonical() writes the parsed line back as arguments in one fixed order, the parser
// reads those again, and Same() compares the two results. A field the parser fills must therefore
// be written by Canonical() under its command and compared, either in Same() or beside its call;
// otherwise a new option either breaks the round trip or goes unchecked.
std::vector<Text> Canonical(const CommandLine& line) {
  switch (line.command) {
    case Command::Help:
      return {u"--help"};
    case Command::Version:
      return {u"--version"};
    case Command::RecordsSummary:
      return {u"records", u"summary"};
    case Command::RecordsSchema:
      // An empty role means the option was absent, so it is left out rather than written with an
      // empty value.
      if (line.stationRole.empty()) return {u"records", u"schema"};
      return {u"records", u"schema", u"--station-role", line.stationRole};
    case Command::EngineerSetPassword:
      return {u"engineer", u"set-password"};
    case Command::RecordsCheck:
      return {u"records", u"check"};
    case Command::Doctor:
      return line.json ? std::vector<Text>{u"doctor", u"--json"} : std::vector<Text>{u"doctor"};
    case Command::SetupMergeSettings:
      return {u"setup", u"merge-settings", line.shippedSettings};
    case Command::RecordsExport:
    case Command::RecordsAudit: {
      // Export and audit differ in the subcommand word alone; both take the file as a positional
      // argument, ahead of the optional --from.
      std::vector<Text> args{u"records", line.command == Command::RecordsAudit ? u"audit" : u"export", line.exportFile};
      if (!line.fromDay.empty()) args.insert(args.end(), {u"--from", line.fromDay});
      return args;
    }
    case Command::Serve: {
      std::vector<Text> args{u"serve"};
      if (!line.listen.empty()) args.insert(args.end(), {u"--listen", line.listen});
      if (!line.tokenFile.empty()) args.insert(args.end(), {u"--token-file", line.tokenFile});
      return args;
    }
    case Command::Writers:
      return line.json ? std::vector<Text>{u"writers", u"--json"} : std::vector<Text>{u"writers"};
    case Command::Program: {
      std::vector<Text> args{u"program"};
      // Tests countGiven and not the number, because count holds at least 1 even when no option
      // set it. Writing it regardless would turn countGiven true on the second parse and fail
      // Same().
      if (line.countGiven) args.insert(args.end(), {u"--count", DecimalText(uint64_t{line.count})});
      if (!line.project.empty()) args.insert(args.end(), {u"--project", line.project});
      if (!line.writer.empty()) args.insert(args.end(), {u"--writer", line.writer});
      // Three states: the option is written for yes and for no, and omitted when not given, so an
      // explicit "no" stays distinct from silence.
      if (line.firmwareUpdate != FirmwareUpdate::NotGiven) {
        args.insert(args.end(), {u"--firmware-update", line.firmwareUpdate == FirmwareUpdate::Yes ? u"yes" : u"no"});
      }
      if (line.skipUsedSerials) args.push_back(u"--skip-used-serials");
      if (line.engineer) args.push_back(u"--engineer");
      if (line.json) args.push_back(u"--json");
      return args;
    }
    case Command::Gang:
    case Command::GangSite:
    case Command::GangWriters: {
      std::vector<Text> args{line.command == Command::Gang       ? u"gang"
                             : line.command == Command::GangSite ? u"gang-site"
                                                                 : u"gang-writers"};
      if (!line.project.empty()) args.insert(args.end(), {u"--project", line.project});
      if (line.countGiven) args.insert(args.end(), {u"--count", DecimalText(uint64_t{line.count})});
      // Zero stands for no total, so no separate flag is needed as it is for count.
      if (line.total != 0) args.insert(args.end(), {u"--total", DecimalText(uint64_t{line.total})});
      if (!line.writer.empty()) args.insert(args.end(), {u"--writer", line.writer});
      if (!line.writers.empty()) {
        Text list;
        // Joins the names into one argument with a comma before each name after the first: G1 and
        // G2 become "G1,G2".
        for (const Text& w : line.writers) list += (list.empty() ? u"" : u",") + w;
        args.insert(args.end(), {u"--writers", list});
      }
      if (line.firmwareUpdate != FirmwareUpdate::NotGiven) {
        args.insert(args.end(), {u"--firmware-update", line.firmwareUpdate == FirmwareUpdate::Yes ? u"yes" : u"no"});
      }
      if (line.skipUsedSerials) args.push_back(u"--skip-used-serials");
      if (line.stopOnFailure) args.push_back(u"--stop-on-failure");
      if (line.engineer) args.push_back(u"--engineer");
      if (line.json) args.push_back(u"--json");
      return args;
    }
  }
  // Reached only by a command value that no case handles; the enumerators listed above all return.
  return {};
}

// Leaves out listen and tokenFile, which the fuzz entry point compares itself.
bool Same(const CommandLine& a, const CommandLine& b) {
  return a.command == b.command && a.project == b.project && a.count == b.count && a.writer == b.writer &&
         a.firmwareUpdate == b.firmwareUpdate && a.json == b.json && a.skipUsedSerials == b.skipUsedSerials &&
         a.exportFile == b.exportFile && a.fromDay == b.fromDay && a.shippedSettings == b.shippedSettings &&
         a.engineer == b.engineer && a.writers == b.writers && a.countGiven == b.countGiven && a.total == b.total &&
         a.stopOnFailure == b.stopOnFailure && a.stationRole == b.stationRole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Starts with one open argument, and a NUL byte opens the next: "a", NUL, "b" gives two
  // arguments, and a trailing NUL leaves an empty last one.
  std::vector<Text> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      // Bytes are decoded one at a time, so a multi-byte sequence is never handed over whole.
      args.back() += fuzz::DecodeText(std::string_view(reinterpret_cast<const char*>(data + i), 1));
    }
  }
  // Without this, empty input would be one empty argument; clearing covers the call with no
  // arguments at all.
  if (size == 0) args.clear();
  const ParsedCommandLine parsed = ParseCommandLine(args);
  // Holds in both directions: a refusal must carry a reason, and an accepted line must not carry
  // one.
  FUZZ_PROMISE(parsed.ok == parsed.error.empty());
  if (!parsed.ok) return 0;
  const CommandLine& line = parsed.line;
  // Checked for whichever command was parsed, so the default count must lie in the range too.
  FUZZ_PROMISE(line.count >= 1 && line.count <= kMaxChipCount);
  // Reads as an implication: if the command is an export, a file must have been named.
  FUZZ_PROMISE(line.command != Command::RecordsExport || !line.exportFile.empty());
  FUZZ_PROMISE(line.fromDay.empty() || line.fromDay.size() == 10);
  const ParsedCommandLine again = ParseCommandLine(Canonical(line));
  // Comes before the comparison, since the fields of a refused line say nothing about the round
  // trip.
  FUZZ_PROMISE(again.ok);
  FUZZ_PROMISE(Same(again.line, line));
  FUZZ_PROMISE(again.line.listen == line.listen && again.line.tokenFile == line.tokenFile);
  return 0;
}
