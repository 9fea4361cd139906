// TesvarCmd gang: the supervisor. One worker process per site drives its
// writer; this process tells each when to program, shows what they report
// and never loads a device library itself.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/tesvar_app.h"
#include "cmd/exit_codes.h"
#include "cmd/gang_report.h"
#include "cmd/win/command_station.h"
#include "cmd/win/console_output.h"
#include "common/utf8_text.h"
#include "core/record_config.h"
#include "handler/win/handler_port.h"
#include "gang/site_protocol.h"
#include "gang/supervisor.h"
#include "gang/win/gang_session.h"
#include "gang/win/next_serial.h"
#include "gang/win/site_resume.h"
#include "records/connection_string.h"
#include "common/win/win_text.h"
#include "core/win/guarded_config.h"

namespace tesvar::cmd {
namespace {

using Clock = std::chrono::steady_clock;

// How long the gang waits for a worker's next line while nothing else happens.
constexpr std::chrono::milliseconds kTick{250};

Text Lang(TextView key) { return TheApp().GetLanguageText(key); }

Text Quoted(const Text& text) { return u"\"" + text + u"\""; }

// R in the console window: the operator lets the paused sites go on.
bool ResumeAsked() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Fails when standard input is redirected, so the key works only in a real console and a
  // script's input is left unread.
  if (!GetConsoleMode(in, &mode)) return false;
  bool asked = false;
  // The count is asked before each read because ReadConsoleInputW blocks on an empty queue. The
  // loop empties the queue and drops everything else in it, such as key releases and mouse events;
  // several presses of R count as one request.
  for (DWORD waiting = 0; GetNumberOfConsoleInputEvents(in, &waiting) && waiting > 0;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read) || read == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        (record.Event.KeyEvent.uChar.UnicodeChar == L'r' || record.Event.KeyEvent.uChar.UnicodeChar == L'R')) {
      asked = true;
    }
  }
  return asked;
}

// A handler's QUIT ends the gang as its lot's end would.
int QuitExitCode(const gang::Supervisor& gang) {
  for (size_t i = 0; i < gang.SiteCount(); ++i) {
    if (gang.Site(i).state == gang::SiteState::Lost) return kExitSiteLost;
  }
  return gang.Failed() > 0 ? kExitChipFailed : kExitOk;
}

int ExitCodeOf(gang::GangOutcome outcome) {
  switch (outcome) {
    case gang::GangOutcome::AllGood: return kExitOk;
    case gang::GangOutcome::ChipFailed: return kExitChipFailed;
    case gang::GangOutcome::SiteLost: return kExitSiteLost;
    case gang::GangOutcome::Interrupted: return kExitInterrupted;
  }
  // Reached only by a value outside the four named outcomes, which is then reported as a failure
  // and not as success.
  return kExitChipFailed;
}

// What the gang shows: in a console the live view, one line per site
// rewritten in place; redirected or with --json one line per event.
class GangDisplay {
 public:
  // `noted`: a row below the total for Note's text (a handler's last command).
  GangDisplay(const gang::GangSession& session, uint32_t lot, bool json, bool noted)
      : session_(session), gang_(session.Gang()), lot_(lot), json_(json), noted_(noted), started_(Clock::now()) {
    for (size_t i = 0; i < gang_.SiteCount(); ++i) labels_.push_back(gang::SiteLabel(session.Writer(i)));
    shown_.resize(gang_.SiteCount());
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    live_ = !json && GetConsoleMode(out, &mode) && GetConsoleScreenBufferInfo(out, &info);
    if (live_) {
      for (size_t i = 0; i < Rows(); ++i) WriteOutLine(Text());
      GetConsoleScreenBufferInfo(out, &info);
      top_ = static_cast<SHORT>(info.dwCursorPosition.Y - static_cast<SHORT>(Rows()));
      if (top_ < 0) top_ = 0;
      Draw();
    }
  }

  void Chip(size_t site, const ChipReport& chip) {
    // The live view prints nothing here: the chip shows in its site's counts at the next Draw.
    if (json_) {
      WriteOutLineUtf8(SiteChipJson(labels_[site], chip));
    } else if (!live_) {
      WriteOutLine(SiteChipLine(labels_[site], chip));
    }
  }

  // A lost site's worker ended before its chip's outcome came: the chip is
  // not counted, and the operator puts it aside.
  void UnknownChip(size_t site, uint32_t chip, const Text& code) {
    const Text& serial = gang_.Site(site).serial;
    WriteErrLine(labels_[site] + u"  " + FormatWithOneString(Lang(u"IDS_GANG_CHIP_UNKNOWN"), serial));
    if (json_) WriteOutLineUtf8(SiteUnknownChipJson(labels_[site], chip, code, serial));
  }

  // A writer plugged in became the last site.
  void Joined() {
    // The label is added after its index is taken, so labels_.size() is the new site's number.
    // This holds only if the call is made once for each joined site, in the order they join.
    labels_.push_back(gang::SiteLabel(session_.Writer(labels_.size())));
    shown_.emplace_back();
    if (!live_) return;
    // The live view grows by a row below its last one; the console may
    // scroll for it.
    WriteOutLine(Text());
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    top_ = static_cast<SHORT>(info.dwCursorPosition.Y - static_cast<SHORT>(Rows()));
    if (top_ < 0) top_ = 0;
  }

  void Note(const Text& note) {
    if (note == note_) return;
    note_ = note;
    if (live_) Draw();
  }

  // Shows what changed since the last call.
  void Update() {
    for (size_t i = 0; i < shown_.size(); ++i) {
      const gang::SiteStatus& s = gang_.Site(i);
      const std::string state = SiteStateName(s.state, s.plugged);
      if (state == shown_[i]) continue;
      shown_[i] = state;
      if (s.state == gang::SiteState::Lost) {
        WriteErrLine(FormatWithOneString(Lang(s.hung ? u"IDS_GANG_SITE_HUNG" : u"IDS_GANG_SITE_LOST"), labels_[i]));
      } else if (s.state == gang::SiteState::Paused) {
        WriteErrLine(FormatWithOneString(Lang(s.firmwareDeclined ? u"IDS_GANG_SITE_FIRMWARE" : u"IDS_GANG_SITE_PAUSED"),
                                         labels_[i]));
      }
      if (json_) {
        WriteOutLineUtf8(SiteStateJson(labels_[i], state, s.serial));
      } else if (!live_) {
        WriteOutLine(labels_[i] + u"  " + Lang(gang::SiteStateKey(s)));
      }
    }
    if (live_) Draw();
  }

  void Summary() {
    if (live_) {
      Draw();
      return;
    }
    if (json_) {
      for (size_t i = 0; i < labels_.size(); ++i) {
        const gang::SiteStatus& s = gang_.Site(i);
        WriteOutLineUtf8("{\"summary\":" + JsonString(labels_[i]) + ",\"identity\":\"" + session_.Writer(i).identityHex +
                         "\",\"state\":\"" + SiteStateName(s.state, s.plugged) + "\",\"good\":" +
                         std::to_string(s.good) + ",\"failed\":" + std::to_string(s.failed) + "}");
      }
      const std::string unknown = gang_.Unknown() == 0 ? "" : ",\"unknown\":" + std::to_string(gang_.Unknown());
      WriteOutLineUtf8("{\"summary\":\"total\",\"good\":" + std::to_string(gang_.Good()) +
                       ",\"failed\":" + std::to_string(gang_.Failed()) + unknown + "}");
      return;
    }
    for (size_t i = 0; i < Rows(); ++i) WriteOutLine(RowText(i));
  }

 private:
  size_t Rows() const { return labels_.size() + (noted_ ? 3 : 2); }

  double Minutes() const {
    const double minutes = std::chrono::duration<double>(Clock::now() - started_).count() / 60;
    // Keeps the rate's division from meeting zero when a row is drawn at the very start.
    return minutes > 0 ? minutes : 1e-9;
  }

  Text RowText(size_t row) const {
    if (row == 0) {
      const Text columns = Lang(u"IDS_GANG_COLUMNS");
      std::vector<Text> names;
      for (size_t start = 0;;) {
        const size_t bar = columns.find(u'|', start);
        names.push_back(columns.substr(start, bar == Text::npos ? Text::npos : bar - start));
        if (bar == Text::npos) break;
        start = bar + 1;
      }
      names.resize(7);
      SiteRow heading{names[0], names[1], names[2], names[3]};
      Text line = SiteRowLine(heading);
      // The counts' columns carry their names instead of numbers.
      line.resize(line.size() - 24);
      for (size_t i = 4; i < 7; ++i) {
        const size_t width = i == 6 ? 10 : 7;
        Text name = names[i];
        if (name.size() < width) name.insert(0, width - name.size(), u' ');
        line += name;
      }
      return line;
    }
    if (noted_ && row == labels_.size() + 2) {
      return note_.empty() ? Text() : FormatWithOneString(Lang(u"IDS_HANDLER_LAST_COMMAND"), note_);
    }
    if (row <= labels_.size()) {
      const size_t i = row - 1;
      const gang::SiteStatus& s = gang_.Site(i);
      return SiteRowLine(SiteRow{labels_[i], session_.Writer(i).port, Lang(gang::SiteStateKey(s)), s.serial, s.good,
                                 s.failed, (s.good + s.failed) / Minutes()});
    }
    SiteRow total{Lang(u"IDS_GANG_TOTAL"), Text(), Text(), Text(), gang_.Good(), gang_.Failed(),
                  (gang_.Good() + gang_.Failed()) / Minutes()};
    if (lot_ != 0) total.state = DecimalText(uint64_t{gang_.Good()}) + u"/" + DecimalText(uint64_t{lot_});
    return SiteRowLine(total);
  }

  void Draw() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Asked at each drawing, so a change in the buffer's width is followed.
    GetConsoleScreenBufferInfo(out, &info);
    const SHORT width = info.dwSize.X;
    for (size_t row = 0; row < Rows(); ++row) {
      Text text = RowText(row);
      // One column is left free, since a character in the last one can wrap the cursor to the next
      // line and upset the rows. Shorter text is filled with spaces to wipe what stood there
      // before: at width 80, a row of 95 is cut to 79 and one of 60 gets 19 spaces.
      if (width > 1 && text.size() >= static_cast<size_t>(width)) text.resize(static_cast<size_t>(width - 1));
      text.append(static_cast<size_t>(width > 1 ? width - 1 : 0) - text.size(), u' ');
      SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(top_ + static_cast<SHORT>(row))});
      DWORD written = 0;
      WriteConsoleW(out, wnd::W(text), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    // Parked below the table, where Joined expects it and where later output can start.
    SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(top_ + static_cast<SHORT>(Rows()))});
  }

  const gang::GangSession& session_;
  const gang::Supervisor& gang_;
  std::vector<Text> labels_;
  std::vector<std::string> shown_;
  uint32_t lot_;
  bool json_;
  bool noted_;
  Text note_;
  bool live_ = false;
  SHORT top_ = 0;
  Clock::time_point started_;
};

}  // namespace

int CommandStation::RunGang() {
  CTesvarApp& app = TheApp();
  if (!line_.resumeSite.empty()) {
    if (!gang::AskSiteToResume(app.programFolder, line_.resumeSite)) {
      WriteErrLine(FormatWithOneString(Lang(u"IDS_GANG_RESUME_NO_SITE"), line_.resumeSite));
      return kExitSetUp;
    }
    WriteOutLine(FormatWithOneString(Lang(u"IDS_GANG_RESUME_ASKED"), line_.resumeSite));
    return kExitOk;
  }
  // The claims live in the records: the station's file or the line's server.
  const core::ProductionConfig production = StationProductionConfig(*app.SettingReader(), app.settingFile);
  if (!production.records.enabled) {
    WriteErrLine(Lang(u"IDS_GANG_NEEDS_RECORDS"));
    return kExitUsage;
  }
  // Listed before the gang holds the bench, which the lister would find taken.
  // A remembered file that is gone is named when it fails to load, never
  // swapped for the default project.
  core::ProjectChoice projectChoice;
  if (const int chosen = ChooseProjectFile(projectChoice, true); chosen != kExitOk) return chosen;
  const Text project = projectChoice.path;
  std::vector<gang::AttachedWriter> attached;
  if (const int listed = gang::GangSession::ListAttachedWriters(project, attached); listed != kExitOk) return listed;
  if (const int settings = SetUpSettings(); settings != kExitOk) return settings;
  line_.project = project;
  if (const int loaded = LoadProject(); loaded != kExitOk) return loaded;
  // The default project is never written back, as in the window.
  if (project == app.defaultProject) writeBackProject_ = false;
  if (!station_.Project().autoIncrement) {
    WriteErrLine(Lang(u"IDS_GANG_NEEDS_AUTO_INCREMENT") + u" (" + projectPath_ + u")");
    return kExitUsage;
  }
  const gang::SiteChoice choice = gang::ChooseSites(attached, line_.writers);
  if (!choice.ok) {
    WriteErrLine(u"TesvarCmd: " + choice.error);
    return kExitUsage;
  }
  if (choice.writers.empty()) {
    WriteErrLine(Lang(u"IDS_NO_CONNECT_TO_WRITER"));
    return kExitNoWriter;
  }
  std::vector<gang::AttachedWriter> writers;
  for (const size_t i : choice.writers) writers.push_back(attached[i]);

  gang::LotRule rule;
  rule.kind = line_.total != 0 ? gang::LotKind::Total
              : line_.countGiven ? gang::LotKind::PerSite
                                 : gang::LotKind::UntilStopped;
  rule.chips = line_.total != 0 ? line_.total : line_.count;
  rule.stopOnFailure = line_.stopOnFailure;
  rule.siteFailureLimit = production.siteFailureLimit;
  // An automated handler starts each chip.
  rule.pressDriven = line_.handler;

  Text options = u" --project " + Quoted(projectPath_);
  if (line_.firmwareUpdate != FirmwareUpdate::NotGiven) {
    options += line_.firmwareUpdate == FirmwareUpdate::Yes ? u" --firmware-update yes" : u" --firmware-update no";
  }
  gang::GangSession session(rule, options, gang::SiteApproval{projectPath_, station_.CurrentFingerprint()});
  session.SetSilentLimit(std::chrono::seconds(production.siteSilentSeconds));
  // Its records answer a start repeated after a lost reply; after the
  // session, so that it is gone before the session it wakes.
  std::unique_ptr<records::RecordStore> handlerRecords;
  std::unique_ptr<handler::HandlerPort> handlerPort;
  if (line_.handler) {
    if (const int opened = OpenHandlerPort(session, handlerRecords, handlerPort); opened != kExitOk) return opened;
  }
  gang::SiteResumeRequests resumeRequests(app.programFolder);
  for (const gang::AttachedWriter& writer : writers) {
    session.AddSite(writer);
    resumeRequests.Add(writer.identityHex);
  }
  // A gang of every writer takes in the ones plugged in while it runs; a
  // handler's sites keep their numbers.
  if (line_.writers.empty() && !line_.handler) session.WatchForWriters(projectPath_, SIZE_MAX);
  gang::Supervisor& gang = session.Gang();
  GangDisplay display(session, rule.kind == gang::LotKind::Total ? rule.chips : 0, line_.json, line_.handler);
  core::ProjectValues values = station_.Project();
  values.code = view_.FieldText(IdField::Code);
  gang::NextSerialWriter nextSerial(document_, values, projectPath_, ProjectKey(), app.systemFolder,
                                    production.database, app.programFolder);
  bool serialWarned = false;
  bool interrupted = false;
  display.Update();
  while (!gang.Finished()) {
    if (stopRequested && !interrupted) {
      interrupted = true;
      gang.Interrupt();
    }
    if (ResumeAsked()) {
      for (size_t i = 0; i < gang.SiteCount(); ++i) gang.Resume(i);
    }
    for (const size_t site : resumeRequests.Taken()) gang.Resume(site);
    if (handlerPort) handlerPort->Serve();
    const std::optional<gang::SiteUpdate> update = session.Step(kTick);
    if (handlerPort) {
      handlerPort->Update(update);
      display.Note(FromUtf8(handlerPort->LastCommand()));
    }
    if (update && update->joined) {
      display.Joined();
      resumeRequests.Add(session.Writer(update->site).identityHex);
    }
    // No one to ask at a console: the site pauses and says how to update it.
    if (update && update->event && update->event->kind == gang::SiteEventKind::Question) {
      session.AnswerFirmware(update->site, false);
    }
    if (update && update->chipUnknown) display.UnknownChip(update->site, update->chip, view_.FieldText(IdField::Code));
    if (update && update->event && update->event->kind == gang::SiteEventKind::Done) {
      const gang::SiteEvent& event = *update->event;
      ChipReport chip;
      chip.chip = update->chip;
      chip.ok = event.ok;
      chip.recorded = event.recorded;
      chip.code = view_.FieldText(IdField::Code);
      chip.serial = event.serial;
      chip.error = event.error;
      chip.message = event.message;
      chip.durationMs = event.durationMs;
      display.Chip(update->site, chip);
    }
    // A site's claim or chip moves the project on, so that a gang killed now
    // leaves no serial number for the next station to program again.
    const bool siteMoved =
        update && (update->joined || (update->event && update->event->kind != gang::SiteEventKind::Alive));
    if (siteMoved && writeBackProject_ && production.gangSerialEveryChip) {
      const gang::NextSerialResult followed = nextSerial.Follow(gang);
      // Said once: the gang goes on, and its end writes the project again.
      if (!serialWarned && followed.outcome == gang::NextSerialOutcome::SaveFailed) {
        serialWarned = true;
        WriteErrLine(Lang(u"IDS_SAVE_WQF_FAILED") + u" (" + projectPath_ + u")");
      }
    }
    display.Update();
  }
  session.WaitForWorkers();
  display.Summary();

  if (writeBackProject_) {
    const gang::NextSerialResult saved = nextSerial.Finish();
    if (saved.outcome == gang::NextSerialOutcome::RecordsUnavailable) {
      WriteErrLine(FormatWithOneString(Lang(u"IDS_RECORDS_UNAVAILABLE"), saved.reason));
    } else if (saved.outcome == gang::NextSerialOutcome::SaveFailed) {
      WriteErrLine(Lang(u"IDS_SAVE_WQF_FAILED") + u" (" + projectPath_ + u")");
      return kExitSetUp;
    }
  }
  // QUIT is the handler's way to end: no interruption.
  if (handlerPort && handlerPort->QuitAsked() && !interrupted) return QuitExitCode(gang);
  return ExitCodeOf(gang.Outcome());
}

}  // namespace tesvar::cmd
