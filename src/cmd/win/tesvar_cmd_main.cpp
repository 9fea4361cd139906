// TesvarCmd: parses the command line, sets up the application object as the
// window's start does, and runs the command.
#include <windows.h>

#include <vector>

#include "app/win/station_like_setup.h"
#include "cmd/command_line.h"
#include "cmd/win/archive_command.h"
#include "cmd/exit_codes.h"
#include "cmd/win/command_station.h"
#include "cmd/win/console_output.h"
#include "cmd/win/doctor_command.h"
#include "cmd/win/serve_command.h"
#include "cmd/win/setup_command.h"
#include "common/version.h"
#include "common/win/win_text.h"

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  tesvar::cmd::CommandStation::stopRequested = true;
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace tesvar;
  std::vector<Text> args;
  for (int i = 1; i < argc; ++i) args.push_back(wnd::FromW(argv[i]));
  const cmd::ParsedCommandLine parsed = cmd::ParseCommandLine(args);
  if (!parsed.ok) {
    cmd::WriteErrLine(u"TesvarCmd: " + parsed.error);
    return cmd::kExitUsage;
  }
  if (parsed.line.command == cmd::Command::Help) {
    cmd::WriteOutLine(cmd::HelpText());
    return cmd::kExitOk;
  }
  if (parsed.line.command == cmd::Command::Version) {
    cmd::WriteOutLine(Text(u"TesvarCmd ") + kVersionText16);
    return cmd::kExitOk;
  }

  SetUpLikeTheStation();
  if (parsed.line.command == cmd::Command::Doctor) return cmd::RunDoctor(parsed.line);
  if (parsed.line.command == cmd::Command::RecordsCheck) return cmd::RunRecordsCheck(parsed.line);
  if (parsed.line.command == cmd::Command::RecordsArchive) return cmd::RunRecordsArchive(parsed.line);
  if (parsed.line.command == cmd::Command::SetupMergeSettings) return cmd::RunSetupMergeSettings(parsed.line);
  // Ctrl+C ends the dashboard's server at once: it changes nothing.
  if (parsed.line.command == cmd::Command::Serve) return cmd::RunServe(parsed.line);
  // A gang's worker finishes its chip when the gang says so, not at Ctrl+C.
  const bool worker = parsed.line.command == cmd::Command::GangSite || parsed.line.command == cmd::Command::GangWriters ||
                      parsed.line.command == cmd::Command::GangWatch;
  if (worker) {
    SetConsoleCtrlHandler(nullptr, TRUE);
  } else {
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  }
  cmd::CommandStation station(parsed.line);
  return station.Run();
}
