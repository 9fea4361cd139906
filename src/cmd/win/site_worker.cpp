// A gang's site: this process drives the one writer the gang gave it, chip
// by chip as the gang says, through the same core as `program`.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/tesvar_app.h"
#include "cmd/exit_codes.h"
#include "cmd/win/command_station.h"
#include "cmd/win/console_output.h"
#include "common/utf8_text.h"
#include "core/record_config.h"
#include "gang/site_hello.h"
#include "gang/site_protocol.h"
#include "core/win/guarded_config.h"

namespace tesvar::cmd {
namespace {

// How often a site whose writer is gone looks for it again.
constexpr DWORD kReplugPollMs = 250;
// One command line of the gang; false when the gang closed the pipe.
bool ReadCommand(std::string& command) {
  command.clear();
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) return false;
    if (c == '\n') {
      if (!command.empty() && command.back() == '\r') command.pop_back();
      return true;
    }
    command.push_back(c);
  }
}

// An event that says nothing but its kind.
std::string PlainEventLine(gang::SiteEventKind kind) {
  gang::SiteEvent event;
  event.kind = kind;
  return gang::SiteEventLine(event);
}

}  // namespace

int CommandStation::AdmitGangSite() {
  const CTesvarApp& app = TheApp();
  if (!StationProductionConfig(*app.SettingReader(), app.settingFile).gangSiteProof) return kExitOk;
  gang::SiteHello hello;
  const SiteRefusal refusal = AdmitSite(app.programFolder, hello);
  if (refusal != SiteRefusal::None) return RefuseSite(refusal, Text());
  line_.project = hello.project;
  approvedFingerprint_ = hello.fingerprint;
  return kExitOk;
}

int CommandStation::CheckApprovedProduct() {
  if (!approvedFingerprint_ || gang::SameProduct(*approvedFingerprint_, station_.CurrentFingerprint())) return kExitOk;
  return RefuseSite(SiteRefusal::ProjectDiffers, projectPath_);
}

int CommandStation::RefuseSite(SiteRefusal refusal, const Text& project) {
  const Text text = TheApp().GetLanguageText(SiteRefusalKey(refusal));
  WriteErrLine(project.empty() ? text : FormatWithOneString(text, project));
  station_.Audit("gang_site_refused", Text(), SiteRefusalWord(refusal) + u" " + line_.writer);
  return kExitSetUp;
}

void CommandStation::SendSiteEvent(const std::string& line) {
  // The pulse's thread writes too: a line never splits another.
  static std::mutex writing;
  const std::lock_guard<std::mutex> hold(writing);
  const std::string bytes = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int CommandStation::ListWritersForGang() {
  for (const devices::WriterRecord& w : station_.Writers()) {
    const gang::AttachedWriter writer{devices_.FromDeviceText(core::WriterName(w)),
                                      core::IdentityHex(core::IdentityOf(w)),
                                      devices_.FromDeviceText(core::WriterPort(w))};
    SendSiteEvent(gang::WriterListLine(writer));
  }
  return station_.PackageMissing() ? kExitSetUp : kExitOk;
}

int CommandStation::WatchWritersForGang() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  std::vector<std::string> listed;
  for (bool first = true;; first = false) {
    PumpMessages();
    std::vector<std::string> now;
    for (const devices::WriterRecord& w : station_.Writers()) now.push_back(core::IdentityHex(core::IdentityOf(w)));
    if (first || now != listed) {
      ListWritersForGang();
      SendSiteEvent(gang::kListedLine);
      listed = std::move(now);
    }
    // The gang says stop, or closes our input, when it ends.
    DWORD waiting = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0) return kExitOk;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kReplugPollMs, QS_ALLINPUT);
  }
}

bool CommandStation::OwnWriterConnected() const {
  return station_.WriterConnected() &&
         EqualsNoCase(FromLatin1(core::IdentityHex(core::IdentityOf(station_.CurrentWriter()))), line_.writer);
}

bool CommandStation::AskGangAboutFirmware() {
  SendSiteEvent(PlainEventLine(gang::SiteEventKind::Question));
  std::string answer;
  while (ReadCommand(answer)) {
    if (answer == gang::kFirmwareYesCommand) return true;
    if (answer == gang::kFirmwareNoCommand) return false;
    if (answer == gang::kStopCommand) break;
  }
  stopAfterChip_ = true;
  return false;
}

int CommandStation::RunSite() {
  const auto writerPort = [&] { return devices_.FromDeviceText(core::WriterPort(station_.CurrentWriter())); };
  // The site's operator is the gang's: its front end asks and answers (a
  // console gang declines, a window asks with the site's name).
  view_.SetFirmwareAsker([this] { return line_.firmwareUpdate == FirmwareUpdate::NotGiven && AskGangAboutFirmware(); });
  gang::SiteEvent ready;
  ready.port = writerPort();
  SendSiteEvent(gang::SiteEventLine(ready));
  // Without its own writer the station would take the first one listed:
  // the chip goes back to the gang until the writer is here again.
  const auto waitForOwnWriter = [&] {
    gang::SiteEvent unplugged;
    unplugged.kind = gang::SiteEventKind::Unplugged;
    SendSiteEvent(gang::SiteEventLine(unplugged));
    while (!OwnWriterConnected()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, kReplugPollMs, QS_ALLINPUT);
      PumpMessages();
    }
    ready.port = writerPort();
    SendSiteEvent(gang::SiteEventLine(ready));
  };
  const CTesvarApp& app = TheApp();
  const core::ProductionConfig production = StationProductionConfig(*app.SettingReader(), app.settingFile);
  pulse_ = std::make_unique<SitePulse>([this](const std::string& line) { SendSiteEvent(line); },
                                       [this] { return station_.WriterCallMark(); },
                                       std::chrono::seconds(production.writerActionLimitSeconds));
  std::string command;
  for (uint32_t chip = 1; ReadCommand(command) && command != gang::kStopCommand; ++chip) {
    const std::optional<gang::ChipCommand> chipCommand = gang::ParseChipCommand(command);
    if (!chipCommand) continue;
    station_.SetCycle(chipCommand->cycleId, chipCommand->site);
    // From the chip's claim to its result, whatever the press waits for.
    struct Pressing {
      SitePulse& pulse;
      explicit Pressing(SitePulse& p) : pulse(p) { pulse.PressBegins(); }
      ~Pressing() { pulse.PressEnds(); }
    } pressing(*pulse_);
    ChipReport report;
    // The records refused for a moment (other sites hold the file under
    // Wine's locks): nothing was programmed, and the site presses again, as
    // the message asks the operator to. Any other press that cannot start
    // ends the site: the gang reports it lost with what the worker said.
    int ended = ProgramOneChip(chip, report);
    for (int again = 0; ended == kExitSetUp && view_.LastMessageKey() == u"IDS_RECORDS_UNAVAILABLE" &&
                        again < kRecordsPresses;
         ++again) {
      Sleep(kRecordsPauseMs);
      ended = ProgramOneChip(chip, report);
    }
    if (ended == kExitFirmwareUpdate) {
      // Nothing was programmed: the site waits until it is resumed.
      view_.ClearFirmwareRefusal();
      SendSiteEvent(PlainEventLine(gang::SiteEventKind::Declined));
      if (stopAfterChip_) return kExitOk;
      continue;
    }
    // The writer is gone, or went while the chip was starting (its firmware
    // check fails then): nothing was programmed, and the chip goes back to
    // the gang while the site waits for its writer.
    if (ended == kExitNoWriter || (ended == kExitSetUp && !OwnWriterConnected())) {
      waitForOwnWriter();
      continue;
    }
    if (ended >= 0) return ended;
    gang::SiteEvent done;
    done.kind = gang::SiteEventKind::Done;
    done.ok = report.ok;
    done.recorded = report.recorded;
    done.serial = report.serial;
    done.error = report.error;
    done.durationMs = static_cast<uint32_t>(report.durationMs);
    done.message = report.message;
    SendSiteEvent(gang::SiteEventLine(done));
  }
  return kExitOk;
}

}  // namespace tesvar::cmd
