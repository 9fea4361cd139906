// TesvarCmd's arguments: any list of arguments is either accepted with
// values inside their ranges or refused with a reason, and what is accepted
// parses the same again when written back canonically. Input: arguments
// separated by NUL.
#include <algorithm>
#include <tuple>

#include "cmd/command_line.h"
#include "fuzz_support.h"

// A command this target cannot write back would break the promise on its
// first valid line; the build says so instead.
#pragma clang diagnostic error "-Wswitch"

namespace {

using namespace tesvar;
using namespace tesvar::cmd;

// An empty value means the option was not given, so the pair is left out whole. Writing the option
// with an empty text after it would be a different command line.
void AddValue(std::vector<Text>& args, const char16_t* option, const Text& value) {
  if (!value.empty()) args.insert(args.end(), {option, value});
}

void AddFlag(std::vector<Text>& args, const char16_t* option, bool given) {
  if (given) args.push_back(option);
}

// Three states need two spellings and a silence: NotGiven adds nothing, so that an absent answer
// stays distinct from an explicit no when the fields are compared.
void AddFirmwareUpdate(std::vector<Text>& args, FirmwareUpdate answer) {
  if (answer != FirmwareUpdate::NotGiven) {
    args.insert(args.end(), {u"--firmware-update", answer == FirmwareUpdate::Yes ? u"yes" : u"no"});
  }
}

// Joins with commas and none at the ends: writers A and B give "A,B". An empty list gives an empty
// text, for which AddValue then writes no --writers at all.
Text WriterList(const std::vector<Text>& writers) {
  Text list;
  for (const Text& w : writers) list += (list.empty() ? u"" : u",") + w;
  return list;
}

// Only the options the command takes: a value the parser left in a field of
// another command is then lost on the way back and differs.
std::vector<Text> Canonical(const CommandLine& line) {
  switch (line.command) {
    case Command::Help:
      return {u"--help"};
    case Command::Version:
      return {u"--version"};
    case Command::EngineerSetPassword:
      return {u"engineer", u"set-password"};
    case Command::EngineerResetPassword:
      return {u"engineer", u"reset-password"};
    case Command::EngineerRelease:
      return {u"engineer", u"release", line.project};
    case Command::EngineerSetMachine: {
      std::vector<Text> args{u"engineer", u"set", line.machineKey};
      // The value is positional, so AddValue does not fit. An empty one is dropped here rather
      // than passed on as an empty argument.
      if (!line.machineValue.empty()) args.push_back(line.machineValue);
      return args;
    }
    case Command::SetupMergeSettings:
      return {u"setup", u"merge-settings", line.shippedSettings};
    case Command::RecordsSummary:
      return {u"records", u"summary"};
    case Command::RecordsCheck:
      return {u"records", u"check"};
    case Command::RecordsSchema: {
      std::vector<Text> args{u"records", u"schema"};
      AddValue(args, u"--station-role", line.stationRole);
      return args;
    }
    case Command::RecordsExport:
    case Command::RecordsAudit: {
      std::vector<Text> args{u"records", line.command == Command::RecordsAudit ? u"audit" : u"export", line.exportFile};
      AddValue(args, u"--from", line.fromDay);
      return args;
    }
    case Command::RecordsReport: {
      std::vector<Text> args{u"records", u"report", line.exportFile};
      AddValue(args, u"--from", line.fromDay);
      AddValue(args, u"--to", line.toDay);
      AddValue(args, u"--project", line.reportProject);
      AddValue(args, u"--code", line.reportCode);
      return args;
    }
    case Command::RecordsArchive: {
      std::vector<Text> args{u"records", u"archive", line.exportFile};
      AddValue(args, u"--before", line.beforeDay);
      return args;
    }
    case Command::Serve: {
      std::vector<Text> args{u"serve"};
      AddValue(args, u"--new-token", line.newTokenFile);
      AddValue(args, u"--listen", line.listen);
      AddValue(args, u"--token-file", line.tokenFile);
      return args;
    }
    case Command::Doctor: {
      std::vector<Text> args{u"doctor"};
      AddFlag(args, u"--json", line.json);
      return args;
    }
    case Command::Writers: {
      std::vector<Text> args{u"writers"};
      AddFlag(args, u"--json", line.json);
      AddFlag(args, u"--firmware", line.firmware);
      return args;
    }
    case Command::GangWriters:
    case Command::GangWatch: {
      std::vector<Text> args{line.command == Command::GangWatch ? u"gang-watch" : u"gang-writers"};
      AddValue(args, u"--project", line.project);
      AddFlag(args, u"--json", line.json);
      return args;
    }
    case Command::Program: {
      std::vector<Text> args{u"program"};
      // The count is at least 1 even when nobody gave one, so its value cannot tell "--count 1"
      // from no option. Only countGiven can, and Fields compares it too.
      if (line.countGiven) AddValue(args, u"--count", DecimalText(uint64_t{line.count}));
      AddValue(args, u"--project", line.project);
      AddValue(args, u"--writer", line.writer);
      AddFirmwareUpdate(args, line.firmwareUpdate);
      AddFlag(args, u"--skip-used-serials", line.skipUsedSerials);
      AddFlag(args, u"--engineer", line.engineer);
      AddFlag(args, u"--json", line.json);
      return args;
    }
    case Command::GangSite: {
      std::vector<Text> args{u"gang-site"};
      AddValue(args, u"--project", line.project);
      AddValue(args, u"--writer", line.writer);
      AddFirmwareUpdate(args, line.firmwareUpdate);
      AddFlag(args, u"--skip-used-serials", line.skipUsedSerials);
      AddFlag(args, u"--json", line.json);
      return args;
    }
    case Command::Gang: {
      // A resumed site is written back with nothing else. If the parser let another option through
      // beside it, that field would be missing from the second parse and the comparison would
      // fail.
      if (!line.resumeSite.empty()) return {u"gang", u"--resume-site", line.resumeSite};
      // Both words parse to Command::Gang, and the handler flag alone records which one was typed.
      std::vector<Text> args{line.handler ? u"handler" : u"gang"};
      AddValue(args, u"--project", line.project);
      AddValue(args, u"--listen", line.listen);
      AddValue(args, u"--token-file", line.tokenFile);
      if (line.countGiven) AddValue(args, u"--count", DecimalText(uint64_t{line.count}));
      // Zero stands for no total, so it is not written. CheckRanges has already ruled out a total
      // beside a given count, so at most one of the two options appears.
      if (line.total != 0) AddValue(args, u"--total", DecimalText(uint64_t{line.total}));
      AddValue(args, u"--writers", WriterList(line.writers));
      AddFirmwareUpdate(args, line.firmwareUpdate);
      AddFlag(args, u"--skip-used-serials", line.skipUsedSerials);
      AddFlag(args, u"--stop-on-failure", line.stopOnFailure);
      AddFlag(args, u"--engineer", line.engineer);
      AddFlag(args, u"--json", line.json);
      return args;
    }
  }
}

// Every field: the binding stops compiling when the command line gains one
// that is not compared here.
auto Fields(const CommandLine& line) {
  // The names bind by position, so they must follow the order in which CommandLine declares its
  // fields.
  const auto& [command, project, count, writer, firmwareUpdate, json, skipUsedSerials, engineer, firmware,
               exportFile, fromDay, toDay, beforeDay, reportProject, reportCode, shippedSettings, stationRole,
               machineKey, machineValue, writers, countGiven, total, stopOnFailure, resumeSite, handler, listen,
               tokenFile, newTokenFile] = line;
  // The tuple holds references into the line, not copies, so the line must outlive it. Both lines
  // compared at the end are still alive there.
  return std::tie(command, project, count, writer, firmwareUpdate, json, skipUsedSerials, engineer, firmware,
                  exportFile, fromDay, toDay, beforeDay, reportProject, reportCode, shippedSettings, stationRole,
                  machineKey, machineValue, writers, countGiven, total, stopOnFailure, resumeSite, handler, listen,
                  tokenFile, newTokenFile);
}

// An empty text passes, which lets an absent report code through. A caller that needs digits has
// to check the length as well.
bool IsHex(const Text& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
}

bool WritesAFile(Command command) {
  return command == Command::RecordsExport || command == Command::RecordsAudit || command == Command::RecordsReport ||
         command == Command::RecordsArchive;
}

// Runs on accepted lines only, before they are written back. Conditions of the form "not this
// command, or the field is filled" bind just the command they name; the others hold for every
// command.
void CheckRanges(const CommandLine& line) {
  FUZZ_PROMISE(line.count >= 1 && line.count <= kMaxChipCount);
  FUZZ_PROMISE(line.total <= kMaxChipCount);
  FUZZ_PROMISE(!line.countGiven || line.total == 0);
  FUZZ_PROMISE(!WritesAFile(line.command) || !line.exportFile.empty());
  FUZZ_PROMISE(line.command != Command::SetupMergeSettings || !line.shippedSettings.empty());
  FUZZ_PROMISE(line.command != Command::GangSite || !line.writer.empty());
  FUZZ_PROMISE(line.command != Command::EngineerRelease || !line.project.empty());
  FUZZ_PROMISE(line.command != Command::EngineerSetMachine || line.machineKey == u"OperatorMode" ||
               line.machineKey == u"Records" || line.machineKey == u"Database");
  // Checks the length only, as in 2026-01-01, not whether the day exists in the calendar.
  FUZZ_PROMISE(line.fromDay.empty() || line.fromDay.size() == 10);
  FUZZ_PROMISE(line.command != Command::RecordsReport || !line.fromDay.empty());
  FUZZ_PROMISE(line.command != Command::RecordsArchive || line.beforeDay.size() == 10);
  // The days are compared as text, which follows the calendar when year, month and day are
  // zero-padded in that order: 2026-01-31 sorts before 2026-02-01. With no first day, any last day
  // passes, since every text is at least the empty one.
  FUZZ_PROMISE(line.toDay.empty() || (line.toDay.size() == 10 && line.toDay >= line.fromDay));
  // Sixteen hex digits are 64 bits, and fewer digits or none are accepted.
  FUZZ_PROMISE(line.reportCode.size() <= 16 && IsHex(line.reportCode));
  // IsHex takes both cases, so the comparison with the upper-case form is what rules out a to f in
  // lower case.
  FUZZ_PROMISE(line.resumeSite.empty() || (line.resumeSite.size() == 8 && IsHex(line.resumeSite) &&
                                           ToUpperAscii(line.resumeSite) == line.resumeSite));
  // A name holding a comma would come back from WriterList as two writers, and an empty one would
  // leave a stray comma. The word "all" must not be stored as if it were a writer's name.
  FUZZ_PROMISE(std::none_of(line.writers.begin(), line.writers.end(),
                            [](const Text& w) { return w.empty() || w == u"all" || w.find(u',') != Text::npos; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Starts with one open argument, and each NUL closes it and opens the next: the bytes a, NUL, b
  // give two arguments, and a trailing NUL leaves an empty last one.
  std::vector<Text> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      // Each byte is decoded by itself, so multi-byte sequences never combine: every byte gives
      // exactly one character with the byte's own value.
      args.back() += fuzz::DecodeText(std::string_view(reinterpret_cast<const char*>(data + i), 1));
    }
  }
  // Empty input stands for no arguments at all, not for one empty argument.
  if (size == 0) args.clear();
  const ParsedCommandLine parsed = ParseCommandLine(args);
  // Holds both ways and for refused input too: a refusal must carry a reason, and an accepted line
  // must carry none.
  FUZZ_PROMISE(parsed.ok == parsed.error.empty());
  if (!parsed.ok) return 0;
  CheckRanges(parsed.line);
  // The arguments themselves are not compared, because option order and spelling may differ from
  // the canonical form. Only the parsed fields have to agree.
  const ParsedCommandLine again = ParseCommandLine(Canonical(parsed.line));
  FUZZ_PROMISE(again.ok);
  FUZZ_PROMISE(Fields(again.line) == Fields(parsed.line));
  return 0;
}
