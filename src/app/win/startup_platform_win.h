/*
 * Declares the Windows side of IStartupPlatform, through which start-up code reaches the system,
 * its messages and the main window.
 */
#pragma once
#include "app/startup_platform.h"

namespace tesvar {

class StartupPlatformWin final : public IStartupPlatform {
public:
  void InitCommonControls() override;
  Text ProgramFilePath() override;
  bool ConflictingSoftwareRunning() override;
  void ShowAppMessage(TextView text) override;
  void RunMainWindow() override;
};

}  // namespace tesvar
