#pragma once
// The arguments of TesvarCmd: which command, with which options. Parsing
// never touches the bench: a bad line is refused before anything starts.
#include <cstdint>
#include <vector>

#include "common/text.h"

namespace tesvar::cmd {

enum class Command {
  Help, Version, Program, Writers, RecordsExport, RecordsAudit, RecordsSummary, RecordsSchema,
  RecordsCheck, Doctor, SetupMergeSettings, EngineerSetPassword, Gang,
  EngineerResetPassword, EngineerRelease, EngineerSetMachine,
  GangSite,     // one site of a gang, started by the gang itself
  GangWriters,  // the attached writers, listed for the gang
  GangWatch,    // the attached writers, listed for a running gang again at each change
  Serve, RecordsReport, RecordsArchive,
};

enum class FirmwareUpdate { NotGiven, Yes, No };

inline constexpr uint32_t kMaxChipCount = 1000000;
inline constexpr uint16_t kHandlerListenPort = 8475;

struct CommandLine {
  Command command = Command::Help;
  Text project;  // empty: the profile's current file, else the default project; engineer release: the project
  uint32_t count = 1;
  Text writer;  // name or 40 hexadecimal digits of identity; empty: as the window chooses
  FirmwareUpdate firmwareUpdate = FirmwareUpdate::NotGiven;
  bool json = false;
  bool skipUsedSerials = false;
  bool engineer = false;  // operator mode: ask the engineer password for --project
  bool firmware = false;  // writers --firmware: each writer's firmware state too
  Text exportFile;  // records export, report and archive: the file to write
  Text fromDay;     // records export and report --from, "YYYY-MM-DD", a local day
  Text toDay;       // records report --to: the last local day; empty: the --from day
  Text beforeDay;   // records archive --before: records before this local day move
  Text reportProject;  // records report --project: the project file as the records hold it
  Text reportCode;     // records report --code: hexadecimal
  Text shippedSettings;  // setup merge-settings: the newer shipped Setting.ini
  Text stationRole;      // records schema --station-role: the administrator's script for that role
  Text machineKey;       // engineer set: OperatorMode, Records or Database
  Text machineValue;     // engineer set: empty leaves it to the station folders
  // gang: the writers by name or identity (empty: every attached one), the
  // lot and what a failure does.
  std::vector<Text> writers;
  bool countGiven = false;
  uint32_t total = 0;  // 0: no --total
  bool stopOnFailure = false;
  // gang --resume-site: the running gang's paused site of this writer (the
  // last 8 hexadecimal digits of its identity) goes on; nothing else is done.
  Text resumeSite;
  // handler: a gang (Command::Gang, under the gang's rules) that an
  // automated handler drives over its TCP port, one chip per site per start.
  bool handler = false;
  Text listen;     // serve and handler --listen ADDRESS:PORT; empty: 127.0.0.1:8470 (handler: 8475)
  Text tokenFile;  // serve and handler --token-file: needed to listen on any other address
  Text newTokenFile;  // serve --new-token: write a new token there and serve nothing
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  Text error;  // why the line was refused
};

// `args` without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<Text>& args);

// The text of --help: every command, option and exit code.
Text HelpText();

}  // namespace tesvar::cmd
