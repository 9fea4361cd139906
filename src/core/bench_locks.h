#pragma once
// Operator mode: which of the bench's commands and controls an operator may
// use without an engineer. Whatever changes what the chips receive waits for
// an engineer; what only runs, reads or protects the chip never does.
namespace tesvar::core {

enum class BenchCommand {
  ProgramAndLock,
  ChooseLanguage,
  ChooseBuzzer,
  ReadUserGuide,
  ShowAbout,
  ExportRecords,
  AcceptNextFreeSerial,
  EditCode,
  EditSerial,
  ChooseCodeFormat,
  ChooseSerialFormat,
  SwitchAutoIncrement,
  OpenProject,
  SaveProject,
  SaveProjectAs,
  SelectPackage,
  ResetCounters,
};

struct BenchAccess {
  bool operatorMode = false;
  bool engineerSignedIn = false;
};

bool CommandAllowed(BenchCommand command, BenchAccess access);

}  // namespace tesvar::core
