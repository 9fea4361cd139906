/*
 * Declares the Windows side of the startup interface, which also keeps the bench lock.
 */
#pragma once
#include "app/startup_platform.h"
#include "app/win/bench_lock.h"

namespace tesvar {

class StartupPlatformWin final : public IStartupPlatform {
public:
  void InitCommonControls() override;
  Text ProgramFilePath() override;
  bool ConflictingSoftwareRunning() override;
  void ShowAppMessage(TextView text) override;
  bool AcquireBench() override;
  void RunMainWindow() override;

private:
  // A member rather than a local of AcquireBench, so it lives as long as this object.
  BenchLock bench_;
};

}  // namespace tesvar
