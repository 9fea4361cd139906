#pragma once
// The command-line station: sets up what the window sets up (Setting.ini,
// libraries, project, profile), then programs chips through the same core.
// A message-only window receives the writer library's messages.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/win/action_worker.h"
#include "app/win/bench_lock.h"
#include "cmd/win/site_admission.h"
#include "cmd/chip_report.h"
#include "cmd/command_line.h"
#include "cmd/win/console_view.h"
#include "cmd/win/site_pulse.h"
#include "core/production_station.h"
#include "core/released_project.h"
#include "core/win/bcrypt_digest.h"
#include "devices/win/win32_device_port.h"
#include "project/settings_document.h"
#include "project/win/cipher_library.h"
#include "config/tool_config.h"

namespace tesvar::gang {
class GangSession;
}
namespace tesvar::handler {
class HandlerPort;
}

namespace tesvar::cmd {

class CommandStation {
public:
  explicit CommandStation(const CommandLine& line);
  ~CommandStation();
  CommandStation(const CommandStation&) = delete;
  CommandStation& operator=(const CommandStation&) = delete;

  // Runs the command; the process exit code.
  int Run();

  // How often, and how far apart, the station tries again when the records refused.
  static constexpr int kRecordsPresses = 5;
  static constexpr unsigned long kRecordsPauseMs = 1000;
  // How long a start waits for a project file that a gang is replacing.
  static constexpr int kProjectReplaceTries = 20;
  static constexpr unsigned long kProjectReplacePauseMs = 100;

  // Set by the console's Ctrl+C handler: the chip in progress finishes.
  static std::atomic<bool> stopRequested;

private:
  static LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnBenchMessage(UINT message, WPARAM wParam, LPARAM lParam);

  int SetUp();
  // Setting.ini, the bench lock and the records: what a gang needs without
  // the device libraries.
  int SetUpSettings();
  int LoadProject();
  // The project this front end may program (core::ChooseProject); a
  // refusal is shown, with its exit code. `rememberedAsNamed`: the profile's
  // file is taken even when it is missing, to be refused by name.
  int ChooseProjectFile(core::ProjectChoice& choice, bool rememberedAsNamed = false);
  int RefuseProject(core::ProjectRefusal refusal);
  bool WaitForReplacedProject();
  // A gang: the supervisor, and one site's worker driving one writer.
  int RunGang();
  int RunSite();
  // A handler's gang: its records and its TCP port, listening; kExitOk, or
  // the exit code once the message has been shown.
  int OpenHandlerPort(gang::GangSession& session, std::unique_ptr<records::RecordStore>& store,
                      std::unique_ptr<handler::HandlerPort>& port);
  bool OwnWriterConnected() const;
  // A site programs for its own gang only: the gang's hello names the
  // project, whose product must be the one the gang approved.
  int AdmitGangSite();
  int CheckApprovedProduct();
  int RefuseSite(SiteRefusal refusal, const Text& project);
  int ListWritersForGang();
  // Lists the writers again at each change until the gang closes our input.
  int WatchWritersForGang();
  void SendSiteEvent(const std::string& line);
  // The gang's answer to the site's firmware question; a stop meanwhile is a no.
  bool AskGangAboutFirmware();
  int ChooseWriter();
  int Program();
  int ListWriters();
  records::StoreStatus OpenRecords(std::unique_ptr<records::RecordStore>& store);
  int ExportRecords();
  int ExportAuditTrail();
  int WriteLotReport();
  int SummariseRecords();
  // One press; the exit code when it ends the batch, else -1 with the report.
  int ProgramOneChip(uint32_t chip, ChipReport& report);
  // Writes what the records refused, pressing again a few times as the
  // operator would; false, shown, when an outcome is still not written.
  bool RecordKeptOutcomes();
  int SaveSteppedSerial();
  // Runs the actions on the action thread while this thread delivers the
  // library's messages, as the window's message loop does during a run.
  int32_t RunActionsWhilePumping(bool download);
  void PumpMessages();
  Text ProjectKey() const;

  CommandLine line_;
  // --project was given: another project than the window's.
  const bool projectGiven_;
  ConsoleView view_;
  Win32DevicePort devices_;
  core::BcryptDigest digest_;
  core::ProductionStation station_;
  BenchLock bench_;
  ToolConfig toolConfig_;
  SettingsDocument document_;
  Text projectPath_;
  bool writeBackProject_ = false;
  bool operatorMode_ = false;
  std::optional<ReleasedProject> released_;
  bool stopAfterChip_ = false;  // a site told to stop while it asked
  std::optional<Text> approvedFingerprint_;  // a site: the product its gang approved
  HWND window_ = nullptr;
  ActionWorker actionWorker_;
  std::unique_ptr<CipherLibraryHold> cipherHold_;
  std::unique_ptr<SitePulse> pulse_;  // a gang's site: "alive" during each press
};

}  // namespace tesvar::cmd
