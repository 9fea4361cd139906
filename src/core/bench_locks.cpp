/*
 * Decides whether a command may run now. Every command is allowed outside operator mode or with an
 * engineer signed in; otherwise the switch over the commands decides.
 */
#include "core/bench_locks.h"

namespace tesvar::core {

namespace {
bool ChangesWhatIsProgrammed(BenchCommand command) {
  // No default label, so a compiler can warn about a new command that is not sorted in here.
  switch (command) {
    case BenchCommand::ProgramAndLock:
    case BenchCommand::ChooseLanguage:
    case BenchCommand::ChooseBuzzer:
    case BenchCommand::ReadUserGuide:
    case BenchCommand::ShowAbout:
    case BenchCommand::ExportRecords:
    case BenchCommand::AcceptNextFreeSerial:
      return false;
    case BenchCommand::EditCode:
    case BenchCommand::EditSerial:
    case BenchCommand::ChooseCodeFormat:
    case BenchCommand::ChooseSerialFormat:
    case BenchCommand::SwitchAutoIncrement:
    case BenchCommand::OpenProject:
    case BenchCommand::SaveProject:
    case BenchCommand::SaveProjectAs:
    case BenchCommand::SelectPackage:
    case BenchCommand::ResetCounters:
      return true;
  }
  // A value outside the enumeration counts as locked.
  return true;
}
}  // namespace

bool CommandAllowed(BenchCommand command, BenchAccess access) {
  if (!access.operatorMode || access.engineerSignedIn) return true;
  return !ChangesWhatIsProgrammed(command);
}

}  // namespace tesvar::core
