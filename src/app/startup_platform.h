#pragma once
// What the start sequence needs from the platform.
#include "common/text.h"

namespace tesvar {

class IStartupPlatform {
public:
  virtual ~IStartupPlatform() = default;
  virtual void InitCommonControls() = 0;
  virtual Text ProgramFilePath() = 0;
  // A top-level window of the maker's other programming software exists.
  virtual bool ConflictingSoftwareRunning() = 0;
  // The platform's application message box: exclamation icon, one OK button.
  virtual void ShowAppMessage(TextView text) = 0;
  // The station folder's bench is not driven by the command-line station.
  virtual bool AcquireBench() = 0;
  // Runs the main window modally until it closes.
  virtual void RunMainWindow() = 0;
};

}  // namespace tesvar
