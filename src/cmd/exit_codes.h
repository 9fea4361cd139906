#pragma once
// TesvarCmd's exit codes, as its help and the README give them.
namespace tesvar::cmd {

enum ExitCode : int {
  kExitOk = 0,
  kExitChipFailed = 1,
  kExitUsage = 2,
  kExitSetUp = 3,
  kExitNoWriter = 4,
  kExitFirmwareUpdate = 5,
  kExitSerialUsed = 6,
  kExitSiteLost = 7,  // gang: a site's worker ended or stopped answering
  kExitInterrupted = 130,
};

}  // namespace tesvar::cmd
