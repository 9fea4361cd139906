/*
 * Runs a gang of writer sites from one window: it checks the station's settings, loads a project,
 * starts a session with a site for each attached writer and shows every site as a tile. Lines from
 * the workers wake the window, and OnLines drains them into session steps and repaints the tiles
 * they touch. Message boxes pump messages, so handlers can be entered again while one is open, and
 * session_ may be gone when it returns. A session has to end through EndSession before the project
 * is replaced, because the serial number's writer refers to the project's document.
 */
#include "gangui/win/gang_window.h"

#include <commdlg.h>

#include "app/password_hash.h"
#include "app/tesvar_app.h"
#include "app/win/machine_scope_registry.h"
#include "core/released_project.h"
#include "common/private_messages.h"
#include "gang/site_names.h"
#include "gangui/win/gang_window_ids.h"
#include "res/resource.h"
#include "common/utf8_text.h"
#include "core/win/record_setup.h"
#include "core/production_settings_seen.h"
#include "ui/win/engineer_sign_in.h"
#include "ui/win/station_message_box.h"
#include "ui/win/window_kept_answering.h"
#include "common/win/win_text.h"
#include "core/win/guarded_config.h"

namespace tesvar::gangui {
namespace {

using wnd::W;

constexpr wchar_t kWindowClass[] = L"TesvarGangWindow";
constexpr UINT_PTR kSilenceTimer = 1;
constexpr UINT_PTR kSignOutTimer = 2;
constexpr UINT kSilenceEveryMs = 1000;
constexpr UINT kSignOutEveryMs = 1000;
constexpr int kMargin = 8;
constexpr int kHeaderHeight = 82;
constexpr int kLineHeight = 22;
constexpr int kPictureWidth = 110;
constexpr int kPictureHeight = 100;
constexpr int kButtonHeight = 30;

// The tiles' colours, by look: green for a good chip, red for a failed one
// until that socket's next chip.
constexpr COLORREF kLookColours[] = {
    RGB(236, 236, 236),  // Waiting
    RGB(255, 236, 160),  // Programming
    RGB(170, 228, 170),  // Good
    RGB(240, 110, 110),  // Failed
    RGB(200, 200, 200),  // Unplugged
    RGB(160, 160, 160),  // Stopped
};

bool FileExists(const Text& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Text FileNameOf(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Text::npos ? path : path.substr(slash + 1);
}

Text Quoted(const Text& text) { return u"\"" + text + u"\""; }

HFONT MakeFont(int height, int weight) {
  LOGFONTW font{};
  font.lfHeight = -height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  // Tahoma is the face Wine replaces with a CJK font for the Chinese texts.
  lstrcpyW(font.lfFaceName, L"Tahoma");
  return CreateFontIndirectW(&font);
}

}  // namespace

GangWindow::GangWindow(uint32_t lot) : lot_(lot) {}

GangWindow::~GangWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

Text GangWindow::Lang(TextView key) const { return TheApp().GetLanguageText(key); }

// The window is shown before SetUp, so that SetUp's messages have an owner on the screen. When
// SetUp refuses, DestroyWindow runs WM_DESTROY, which clears hwnd_ and posts the quit message. The
// timer that calls OnLines starts only after SetUp has succeeded.
bool GangWindow::Open() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &GangWindow::StaticProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);
  font_.Reset(MakeFont(14, FW_NORMAL));
  bigFont_.Reset(MakeFont(18, FW_BOLD));
  // brushes_ takes the order of kLookColours, which follows TileLook, because TileBrush indexes it
  // by the look's number. A new look needs its colour at the same position.
  for (const COLORREF colour : kLookColours) brushes_.emplace_back(CreateSolidBrush(colour));
  hwnd_ = CreateWindowExW(0, kWindowClass, W(Lang(u"IDS_GANG_WINDOW_TITLE")), WS_OVERLAPPEDWINDOW, 0, 0, 1024, 768,
                          nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return false;
  BuildMenu();
  CreateControls();
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  if (!SetUp()) {
    DestroyWindow(hwnd_);
    return false;
  }
  SetTimer(hwnd_, kSilenceTimer, kSilenceEveryMs, nullptr);
  return true;
}

void GangWindow::BuildMenu() {
  menu_ = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kIdOpenProject, W(Lang(u"IDS_OPEN_FILE")));
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, kIdExit, W(Lang(u"IDS_GANG_EXIT")));
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), W(Lang(u"IDS_FILE")));
  SetMenu(hwnd_, menu_);
}

// The controls start without a size and Layout places them. All kMostTiles tiles are made at once
// and Layout hides those without a site, so a writer that joins later needs no new controls.
// SS_NOPREFIX shows an ampersand in a name as it is.
void GangWindow::CreateControls() {
  const auto make = [&](const wchar_t* cls, DWORD style, int id, HGDIOBJ font) {
    HWND control = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  };
  make(L"STATIC", SS_LEFT | SS_NOPREFIX, kIdProject, font_.Get());
  make(L"STATIC", SS_LEFT | SS_NOPREFIX, kIdTotals, bigFont_.Get());
  make(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kIdStatus, font_.Get());
  HWND all = make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kIdProgramAll, bigFont_.Get());
  SetWindowTextW(all, W(Lang(u"IDS_GANG_PROGRAM_ALL")));
  for (int site = 0; site < kMostTiles; ++site) {
    make(L"STATIC", SS_LEFT | WS_CLIPSIBLINGS, TileId(site, kTileFrame), font_.Get());
    make(L"STATIC", SS_CENTER | SS_NOPREFIX | SS_ENDELLIPSIS, TileId(site, kTileName), bigFont_.Get());
    make(L"STATIC", SS_BITMAP | SS_CENTERIMAGE, TileId(site, kTilePicture), font_.Get());
    make(L"STATIC", SS_CENTER | SS_NOPREFIX, TileId(site, kTileSerial), bigFont_.Get());
    make(L"STATIC", SS_CENTER | SS_NOPREFIX, TileId(site, kTileCounts), font_.Get());
    make(L"STATIC", SS_CENTER | SS_NOPREFIX, TileId(site, kTileStatus), font_.Get());
    // No press before the sites say they are ready.
    HWND button = make(L"BUTTON", BS_PUSHBUTTON | WS_DISABLED, TileId(site, kTileButton), font_.Get());
    SetWindowTextW(button, W(Lang(u"IDS_GANG_PROGRAM_SITE")));
  }
  // Each tile's background lies under its parts and never paints over them.
  for (int site = 0; site < kMostTiles; ++site) {
    SetWindowPos(GetDlgItem(hwnd_, TileId(site, kTileFrame)), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Places the header and the tiles for the present number of sites and hides the other tiles. It
// runs on a resize, from ShowAll and when a site joins. The moves do not repaint; the single
// RedrawWindow at the end does.
void GangWindow::Layout() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const int buttonWidth = 200;
  const auto place = [&](int id, int x, int y, int w, int h) {
    MoveWindow(GetDlgItem(hwnd_, id), x, y, w, h, FALSE);
  };
  place(kIdProject, kMargin, kMargin, width - buttonWidth - 3 * kMargin, 2 * kLineHeight);
  place(kIdTotals, kMargin, kMargin + 2 * kLineHeight, width - buttonWidth - 3 * kMargin, kLineHeight + 4);
  place(kIdProgramAll, width - buttonWidth - kMargin, kMargin, buttonWidth, kHeaderHeight - 2 * kMargin);
  place(kIdStatus, kMargin, height - kLineHeight - kMargin / 2, width - 2 * kMargin, kLineHeight);
  const size_t count = session_ ? session_->Gang().SiteCount() : 0;
  // A client area of 1000 by 700 leaves 984 by 576 for the tiles. With five sites TileAt then
  // makes each 322 by 284, the division dropping the rest.
  const TileRect area{kMargin, kHeaderHeight + kMargin, width - 2 * kMargin,
                      height - kHeaderHeight - 2 * kMargin - kLineHeight - kMargin / 2};
  for (int site = 0; site < kMostTiles; ++site) {
    const bool shown = static_cast<size_t>(site) < count;
    for (int part = kTileFrame; part <= kTileButton; ++part) {
      ShowWindow(GetDlgItem(hwnd_, TileId(site, part)), shown ? SW_SHOWNA : SW_HIDE);
    }
    if (!shown) continue;
    const TileRect t = TileAt(static_cast<size_t>(site), count, area, kMargin);
    const int inner = t.width - 2 * kMargin;
    int y = t.top + kMargin;
    place(TileId(site, kTileFrame), t.left, t.top, t.width, t.height);
    place(TileId(site, kTileName), t.left + kMargin, y, inner, kLineHeight + 4);
    y += kLineHeight + 6;
    place(TileId(site, kTilePicture), t.left + kMargin, y, inner, kPictureHeight);
    y += kPictureHeight + 4;
    place(TileId(site, kTileSerial), t.left + kMargin, y, inner, kLineHeight + 4);
    y += kLineHeight + 6;
    place(TileId(site, kTileCounts), t.left + kMargin, y, inner, kLineHeight);
    y += kLineHeight + 2;
    // The status text gets what is left between the counts and the button. In a tile 284 high the
    // text starts 192 below the tile's top and the button 246, which leaves 246 - 192 - 4 = 50. A
    // tile of 234 or less leaves nothing, and the height is held at 0.
    const int buttonTop = t.top + t.height - kMargin - kButtonHeight;
    place(TileId(site, kTileStatus), t.left + kMargin, y, inner, buttonTop - y - 4 > 0 ? buttonTop - y - 4 : 0);
    place(TileId(site, kTileButton), t.left + kMargin, buttonTop, inner, kButtonHeight);
  }
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// What the station checks before it programs, then the project and the
// writers; the window stays open with a message when there is nothing to run.
bool GangWindow::SetUp() {
  // The order matters: toolConfig_ is read before a project is loaded with it, the records are
  // configured before AuditSettingsSeen reports changes to them, and the session comes last
  // because it needs the project, the writers and the bench. A false return makes Open destroy the
  // window.
  CTesvarApp& app = TheApp();
  production_ = StationProductionConfig(*app.SettingReader(), app.settingFile);
  operatorConfig_ = StationOperatorConfig(*app.SettingReader(), app.settingFile);
  engineer_ = core::EngineerSession(operatorConfig_.idleSignOutMs);
  std::optional<ToolConfig> config =
      app.SettingReader()->FileReadable(app.settingFile) ? ReadToolConfig(*app.SettingReader(), app.settingFile)
                                                         : std::nullopt;
  if (!config) {
    Message(Lang(u"IDS_SETTING_MCU_FIRSTLY"));
    return false;
  }
  toolConfig_ = std::move(*config);
  // Operator mode is refused without a usable stored password, since an engineer's sign-in would
  // have nothing to be checked against. The sign-in menu and the sign-out timer exist only in this
  // mode.
  if (operatorConfig_.operatorMode) {
    PasswordHash stored;
    const StoredPassword password = RegistryMachineScope().ReadPassword(stored);
    if (password != StoredPassword::Set) {
      Message(Lang(password == StoredPassword::None ? u"IDS_OPERATOR_MODE_NO_PASSWORD" : u"IDS_ENGINEER_PASSWORD_DAMAGED"));
      return false;
    }
    HMENU settings = CreatePopupMenu();
    AppendMenuW(settings, MF_STRING, kIdSignIn, W(Lang(u"IDS_ENGINEER_SIGN_IN")));
    AppendMenuW(settings, MF_STRING, kIdSignOut, W(Lang(u"IDS_ENGINEER_SIGN_OUT")));
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(settings), W(Lang(u"IDS_SETTING")));
    DrawMenuBar(hwnd_);
    SetTimer(hwnd_, kSignOutTimer, kSignOutEveryMs, nullptr);
  }
  // The claims live in the records: the station's file or the line's server.
  if (!production_.records.enabled) {
    Message(Lang(u"IDS_GANG_NEEDS_RECORDS"));
    return false;
  }
  ConfigureAuditRecords(records_, *app.SettingReader(), app.settingFile, app.programFolder,
                        std::make_shared<WindowKeptAnswering>(hwnd_, [this](bool waiting) {
                          ShowWaitingForRecords(waiting);
                        }));
  core::AuditSettingsSeen(app.Profile(), *app.SettingReader(), app.settingFile, &digest_,
                          [this](const char* what, const Text& oldValue, const Text& newValue) {
                            Audit(false, what, oldValue, newValue);
                          });
  if (!LoadStartProject()) return false;
  // Listed before this window holds the bench, which the lister would find taken.
  const int listed = gang::GangSession::ListAttachedWriters(project_->path, writers_);
  if (!bench_.Acquire(BenchFrontEnd::CommandLine, app.programFolder)) {
    Message(Lang(u"IDS_BENCH_IN_USE"));
    return false;
  }
  // A failed listing or an empty one does not stop the window: the session starts without sites,
  // and WatchForWriters lets writers join as they are plugged in.
  if (listed != 0 || writers_.empty()) {
    writers_.clear();
    ShowStatus(Lang(u"IDS_NO_CONNECT_TO_WRITER"));
  }
  // Controls exist for kMostTiles sites only, so a further writer would have no tile.
  if (writers_.size() > static_cast<size_t>(kMostTiles)) writers_.resize(kMostTiles);
  StartSession();
  return true;
}

// Operator mode: the released project as it was released, or nothing.
// Otherwise the remembered one, else the default project.
bool GangWindow::LoadStartProject() {
  CTesvarApp& app = TheApp();
  released_ = RegistryMachineScope().Values().released;
  core::ProjectAsk ask;
  ask.operatorMode = operatorConfig_.operatorMode;
  ask.remembered = app.currentFile;
  ask.rememberedExists = !app.currentFile.empty() && FileExists(app.currentFile);
  ask.defaultProject = app.defaultProject;
  const core::ProjectChoice choice = core::ChooseProject(ask, released_);
  const Text named = released_ ? released_->path : Text();
  if (choice.refusal != core::ProjectRefusal::None) {
    Message(FormatWithOneString(Lang(core::ProjectRefusalKey(choice.refusal)), named));
    return false;
  }
  if (operatorConfig_.operatorMode) {
    // ReleasedMissing stands until the file has been both found and loaded, so a missing file and
    // an unreadable one give the same refusal. Only a loaded project has a fingerprint to check
    // against the release.
    core::ProjectRefusal refusal = core::ProjectRefusal::ReleasedMissing;
    if (FileExists(choice.path) && LoadProject(choice.path)) {
      refusal = core::CheckLoadedProject(true, released_, project_->fingerprint);
    }
    if (refusal != core::ProjectRefusal::None) {
      Message(FormatWithOneString(Lang(core::ProjectRefusalKey(refusal)), named));
      return false;
    }
    return true;
  }
  // A choice that fails to load falls back to the default project, which is not tried twice when
  // it was the choice itself. After a fallback the message names the file that failed, while the
  // window goes on with the default.
  if (LoadProject(choice.path)) return true;
  if (choice.isDefault || !LoadProject(app.defaultProject)) {
    Message(Lang(u"IDS_LOAD_DEFAULT_WQF_FAILED") + u" (" + app.defaultProject + u")");
    return false;
  }
  Message(Lang(u"IDS_LOAD_WQF_FAILED") + u" (" + choice.path + u")");
  return true;
}

bool GangWindow::LoadProject(const Text& path) {
  // Loaded into a local first, so that a failed load leaves the present project as it was.
  GangProject project;
  if (!LoadGangProject(path, toolConfig_, project)) return false;
  project_ = std::move(project);
  ShowProject();
  return true;
}

void GangWindow::StartSession() {
  // messages_, writers_ and the session's sites share one index: there is one message per writer
  // here, the sites are added in the order of writers_, and OnLines extends both lists when a site
  // joins.
  messages_.assign(writers_.size(), Text());
  lotReported_ = false;
  serialWarned_ = false;
  if (!project_->values.autoIncrement) {
    // Every site would program the same serial number.
    session_.reset();
    ShowStatus(Lang(u"IDS_GANG_NEEDS_AUTO_INCREMENT") + u" (" + project_->path + u")");
    ShowAll();
    return;
  }
  // A lot_ of 0 means no fixed size: the gang then runs until it is stopped.
  gang::LotRule rule;
  rule.kind = lot_ != 0 ? gang::LotKind::Total : gang::LotKind::UntilStopped;
  rule.chips = lot_;
  rule.siteFailureLimit = production_.siteFailureLimit;
  rule.pressDriven = true;
  rule.pressWaitsForPreparing = production_.gangPressWaits;
  session_ = std::make_unique<gang::GangSession>(rule, u" --project " + Quoted(project_->path),
                                                 gang::SiteApproval{project_->path, project_->fingerprint});
  const CTesvarApp& app = TheApp();
  // The serial number's writer keeps a reference to project_->document. It is made and dropped
  // together with the session, so code that finds session_ set may use nextSerial_.
  nextSerial_.emplace(project_->document, project_->values, project_->path, ProjectKey(), app.systemFolder,
                      production_.database, app.programFolder);
  session_->SetSilentLimit(std::chrono::seconds(production_.siteSilentSeconds));
  // Hooked up before the sites are added, so that the first line of a worker can already wake the
  // window.
  session_->WakeWindow(hwnd_, msg::UWM_GANG_LINE);
  for (const gang::AttachedWriter& writer : writers_) session_->AddSite(writer);
  // Writers plugged in later join as tiles of their own.
  session_->WatchForWriters(project_->path, static_cast<size_t>(kMostTiles));
  ShowAll();
}

// Interrupt comes before the test, so a false return means that the gang is already stopping and
// the caller has to try again once it has finished. Without a session there is nothing to wait for
// and the answer is true.
bool GangWindow::EndSession() {
  if (!session_) return true;
  gang::Supervisor& gang = session_->Gang();
  gang.Interrupt();
  if (!gang.Finished()) return false;
  // Waiting comes before Finish, so that Finish looks for the first unclaimed number when no
  // worker can claim another.
  session_->WaitForWorkers();
  // The default project is never written back, as in the station.
  if (project_->path != TheApp().defaultProject && (gang.Good() + gang.Failed() > 0 || nextSerial_->Followed())) {
    // Reached only when a chip was counted or Follow has written a number; a session that did
    // neither leaves the project file untouched.
    const gang::NextSerialResult saved = nextSerial_->Finish();
    if (saved.outcome == gang::NextSerialOutcome::RecordsUnavailable) {
      Message(FormatWithOneString(Lang(u"IDS_RECORDS_UNAVAILABLE"), saved.reason));
    } else if (saved.outcome == gang::NextSerialOutcome::SaveFailed) {
      Message(Lang(u"IDS_SAVE_WQF_FAILED") + u" (" + project_->path + u")");
    }
  }
  session_.reset();
  nextSerial_.reset();
  return true;
}

// Takes every waiting update without blocking, then acts once on the result. The timer calls it as
// well as a worker's line, so that Step also runs while the sites are silent. One posted message
// may find many lines, and a later one none.
void GangWindow::OnLines() {
  if (!session_) return;
  for (std::optional<gang::SiteUpdate> update; (update = session_->Step(std::chrono::milliseconds(0)));) {
    // This comes first because the lines below index messages_ by the new site.
    if (update->joined) {
      writers_.push_back(session_->Writer(update->site));
      messages_.emplace_back();
      Layout();
    }
    // A failed chip's text stays until the site's next good chip, start or unknown chip. ShowSite
    // puts it on the tile when StatusKeyOf returns an empty key, which it does for a failed site
    // that has a message and is not paused.
    if (update->event && update->event->kind == gang::SiteEventKind::Done) {
      messages_[update->site] = update->event->ok ? Text() : update->event->message;
    }
    if (update->chipUnknown || (update->event && update->event->kind == gang::SiteEventKind::Started)) {
      messages_[update->site].clear();
    }
    // Only queued here: a box shown inside this loop would pump messages and enter OnLines again
    // halfway through an update.
    if (update->event && update->event->kind == gang::SiteEventKind::Question) questions_.push_back(update->site);
    if (update->event && update->event->kind == gang::SiteEventKind::Alive) continue;
    FollowNextSerial();
    ShowSite(update->site);
    ShowTotals();
  }
  EnableControls();
  AskFirmwareQuestions();
  // A question's box pumps messages, so the session may have ended meanwhile.
  if (!session_) return;
  const gang::Supervisor& gang = session_->Gang();
  // An earlier Close had to wait for the gang; now that it has finished, the second call gets
  // through.
  if (closing_ && gang.Finished()) {
    Close();
    return;
  }
  // lotReported_ keeps the timer from writing this text again each second over a later status.
  if (lot_ != 0 && gang.Finished() && !lotReported_) {
    lotReported_ = true;
    ShowStatus(FormatWithOneString(Lang(u"IDS_GANG_LOT_DONE"), DecimalText(uint64_t{gang.Good()})));
  }
}

// A site's claim or chip moves the project on, so that a window killed now
// leaves no serial number for the next station to program again.
void GangWindow::FollowNextSerial() {
  // With gangSerialEveryChip off, the number is written only when the session ends.
  if (!production_.gangSerialEveryChip || project_->path == TheApp().defaultProject) return;
  // Said once per session: the sites go on, and the end writes the project again.
  if (nextSerial_->Follow(session_->Gang()).outcome == gang::NextSerialOutcome::SaveFailed &&
      !serialWarned_) {
    serialWarned_ = true;
    ShowStatus(Lang(u"IDS_SAVE_WQF_FAILED") + u" (" + project_->path + u")");
  }
}

// Asked once per question, naming the site; the other sites go on meanwhile,
// and a second site's question waits for this one's answer.
void GangWindow::AskFirmwareQuestions() {
  // The box lets OnLines run again; asking_ makes that inner call leave its questions in the queue
  // for the loop below.
  if (asking_) return;
  asking_ = true;
  // Close may end the session while the box is open, so session_ is tested before each question
  // and again before the answer goes back.
  while (session_ && !questions_.empty()) {
    const size_t site = questions_.front();
    questions_.pop_front();
    const Text text = gang::SiteLabel(session_->Writer(site)) + u"\n\n" + Lang(u"IDS_CHECK_UPDATE_FIRMWARE");
    const bool update = ShowLocalisedTextBox(hwnd_, text, u"IDS_WARNING", MB_OKCANCEL) == IDOK;
    if (session_) session_->AnswerFirmware(site, update);
  }
  asking_ = false;
}

void GangWindow::PressAll() {
  if (!session_ || closing_) return;
  gang::Supervisor& gang = session_->Gang();
  if (gang.Press() == 0 && gang.PressesWaiting() == 0) ShowStatus(Lang(u"IDS_GANG_NOTHING_READY"));
  ShowAll();
}

void GangWindow::PressSite(size_t site) {
  if (!session_ || closing_ || site >= session_->Gang().SiteCount()) return;
  // A socket paused for failing too often goes on when the operator presses it.
  if (session_->Gang().Site(site).state == gang::SiteState::Paused) session_->Gang().Resume(site);
  session_->Gang().PressSite(site);
  ShowSite(site);
  ShowTotals();
  EnableControls();
}

bool GangWindow::LockedForOperator(core::BenchCommand command) {
  if (core::CommandAllowed(command, {operatorConfig_.operatorMode, engineer_.SignedIn()})) return false;
  Message(Lang(u"IDS_LOCKED_FOR_OPERATOR"));
  return true;
}

// Replaces the project in a fixed order: the checks, the file dialog, the end of the session, the
// load, a new session. When the new file cannot be loaded, the old project stays and StartSession
// runs with it again.
void GangWindow::OpenProject() {
  if (LockedForOperator(core::BenchCommand::OpenProject)) return;
  // In operator mode the engineer's open releases the project, which is
  // the computer's to keep.
  RegistryMachineScope machine;
  if (operatorConfig_.operatorMode && !machine.Elevated()) {
    Message(Lang(u"IDS_ENGINEER_NEEDS_ELEVATION"));
    return;
  }
  if (session_ && session_->Gang().InProgress() > 0) return;
  wchar_t file[MAX_PATH] = {};
  // The dialog reads pairs of strings, each ended by a null, with one more null after the last
  // pair, so the nulls are appended as characters.
  const Text filter = Text(u"Project (*.wqf)") + u'\0' + u"*.wqf" + u'\0' + u'\0';
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = hwnd_;
  open.lpstrFilter = W(filter);
  open.lpstrFile = file;
  open.nMaxFile = MAX_PATH;
  open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&open)) return;
  const Text path = wnd::FromW(file);
  if (!EndSession()) return;
  GangProject project;
  if (!LoadGangProject(path, toolConfig_, project)) {
    Message(Lang(u"IDS_LOAD_WQF_FAILED") + u" (" + path + u")");
  } else {
    project_ = std::move(project);
    ShowProject();
    Audit(engineer_.SignedIn(), "project_opened", Text(), path);
    CTesvarApp& app = TheApp();
    app.currentFile = path;
    if (!operatorConfig_.operatorMode) {
      // Reopened at the next start, by this window or the station's.
      if (IProfileStore* profile = app.Profile()) profile->WriteString(kProfileSection, u"CurrentFile", path);
    } else if (machine.WriteReleased({path, project_->fingerprint})) {
      // Recorded before released_ changes, so that the old value is the release being replaced.
      Audit(true, "project_released", released_ ? released_->path + u" " + released_->fingerprint : Text(),
            path + u" " + project_->fingerprint);
      released_ = ReleasedProject{path, project_->fingerprint};
      ShowStatus(FormatWithOneString(Lang(u"IDS_PROJECT_RELEASED"), path));
    } else {
      Message(Lang(u"IDS_ENGINEER_MACHINE_NOT_SAVED"));
    }
  }
  StartSession();
}

void GangWindow::SignIn() {
  if (!operatorConfig_.operatorMode || engineer_.SignedIn()) return;
  const SignInAnswer answer = AskEngineerSignIn(hwnd_, engineer_);
  if (answer.outcome == SignInOutcome::Cancelled) return;
  if (answer.outcome != SignInOutcome::Accepted) {
    // A refusal is recorded only when answer.tried is set; a cancelled sign-in has already
    // returned and leaves no record.
    if (answer.tried) Audit(false, "sign_in", Text(), u"refused");
    ShowSignInRefusal(hwnd_, answer);
    return;
  }
  Audit(true, "sign_in", Text(), u"ok");
  EnableControls();
}

void GangWindow::SignOut() {
  if (!engineer_.SignedIn()) return;
  Audit(true, "sign_out", Text(), u"operator");
  engineer_.SignOut();
  EnableControls();
}

void GangWindow::OnSignOutTimer() {
  if (!engineer_.SignedIn()) return;
  const uint64_t now = GetTickCount64();
  const uint64_t idle = SessionIdleMs();
  // Turns the idle time into the tick of the last input: at 50000 with 20000 idle it is 30000. An
  // idle time longer than now would wrap the unsigned subtraction, so it becomes 0.
  engineer_.Input(idle <= now ? now - idle : 0);
  if (!engineer_.SignOutIfIdle(now)) return;
  Audit(true, "sign_out", Text(), u"idle");
  EnableControls();
  ShowStatus(Lang(u"IDS_ENGINEER_SIGNED_OUT_IDLE"));
}

void GangWindow::Audit(bool engineer, const char* what, const Text& oldValue, const Text& newValue) {
  const records::StoreStatus status = records_.Audit(engineer, what, oldValue, newValue);
  if (!status.Ok()) ShowStatus(FormatWithOneString(Lang(u"IDS_RECORDS_UNAVAILABLE"), FromUtf8(status.reason)));
}

// Closing lets the chips in progress finish, counted and recorded.
void GangWindow::Close() {
  // This may run more than once. While the gang is unfinished, the call sets closing_, which turns
  // off the buttons and presses, interrupts the gang and returns; OnLines calls again when the
  // gang has finished. The window is destroyed only after EndSession has returned true.
  closing_ = true;
  EnableControls();
  if (!EndSession()) {
    ShowStatus(Lang(u"IDS_GANG_CLOSING"));
    return;
  }
  if (engineer_.SignedIn()) Audit(true, "sign_out", Text(), u"exit");
  DestroyWindow(hwnd_);
}

void GangWindow::OnCommand(int id) {
  if (id == kIdProgramAll) return PressAll();
  // Tile controls stand kIdTileStride apart from kIdTileBase on: the quotient is the site and the
  // remainder the part. Only the part kTileButton is a press.
  if (id >= kIdTileBase && (id - kIdTileBase) % kIdTileStride == kTileButton) {
    return PressSite(static_cast<size_t>((id - kIdTileBase) / kIdTileStride));
  }
  switch (id) {
    case kIdOpenProject: return OpenProject();
    case kIdExit: return Close();
    case kIdSignIn: return SignIn();
    case kIdSignOut: return SignOut();
  }
}

// Space and Enter press all sites wherever the focus is in this window, even on a single site's
// button. True reports the key as used. Keys for a window that is neither this one nor its direct
// child are left alone.
bool GangWindow::TranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || (message.wParam != VK_SPACE && message.wParam != VK_RETURN)) return false;
  if (message.hwnd != hwnd_ && GetParent(message.hwnd) != hwnd_) return false;
  PressAll();
  return true;
}

void GangWindow::ShowProject() {
  const core::ProjectValues& v = project_->values;
  // A format number outside the configured labels, negative ones included, is shown as the number
  // itself.
  const auto label = [&](int32_t format) {
    return format >= 0 && static_cast<size_t>(format) < toolConfig_.formatLabels.size()
               ? toolConfig_.formatLabels[static_cast<size_t>(format)]
               : DecimalText(format);
  };
  const Text text = Lang(u"IDS_GANG_PROJECT") + u": " + FileNameOf(project_->path) + u"    " +
                    Lang(u"IDS_GANG_FINGERPRINT") + u": " + project_->fingerprint + u"\n" + Lang(u"IDS_GANG_CODE") +
                    u": " + v.code + u" (" + label(v.codeFormat) + u")    " + Lang(u"IDS_GANG_SERIAL_FORMAT") + u": " +
                    label(v.snFormat);
  SetDlgItemTextW(hwnd_, kIdProject, W(text));
}

void GangWindow::ShowTotals() {
  uint32_t good = 0, failed = 0;
  if (session_) {
    good = session_->Gang().Good();
    failed = session_->Gang().Failed();
  }
  Text text = Lang(u"IDS_GANG_TOTAL") + u": " + DecimalText(uint64_t{good}) + u" " + Lang(u"IDS_GANG_GOOD") + u", " +
              DecimalText(uint64_t{failed}) + u" " + Lang(u"IDS_GANG_FAILED");
  // The lot's progress counts good chips alone: 40 good and 3 failed in a lot of 100 show 40 /
  // 100.
  if (lot_ != 0) {
    text += u"    " + Lang(u"IDS_GANG_LOT") + u": " + DecimalText(uint64_t{good}) + u" / " + DecimalText(uint64_t{lot_});
  }
  SetDlgItemTextW(hwnd_, kIdTotals, W(text));
}

void GangWindow::ShowSite(size_t index) {
  const int site = static_cast<int>(index);
  const gang::SiteStatus& s = session_->Gang().Site(index);
  const TileLook look = LookOf(s);
  SetDlgItemTextW(hwnd_, TileId(site, kTileName), W(gang::SiteLabel(session_->Writer(index))));
  SetDlgItemTextW(hwnd_, TileId(site, kTileSerial),
                  W(s.serial.empty() ? Text() : Lang(u"IDS_GANG_SERIAL") + u" " + s.serial));
  SetDlgItemTextW(hwnd_, TileId(site, kTileCounts),
                  W(DecimalText(uint64_t{s.good}) + u" " + Lang(u"IDS_GANG_GOOD") + u"   " +
                    DecimalText(uint64_t{s.failed}) + u" " + Lang(u"IDS_GANG_FAILED")));
  const Text key = StatusKeyOf(s, !messages_[index].empty());
  SetDlgItemTextW(hwnd_, TileId(site, kTileStatus), W(key.empty() ? messages_[index] : Lang(key)));
  const Text picture = TheApp().imagesFolder + u"\\" + PictureOf(look) + u".bmp";
  if (FileExists(picture)) {
    const HBITMAP shown = pictures_.Get(picture, kLookColours[static_cast<int>(look)]);
    const auto previous = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(
        hwnd_, TileId(site, kTilePicture), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown)));
    // STM_SETIMAGE hands back the bitmap shown before. The control may have made a copy of its
    // own, which is ours to delete; the bitmaps of pictures_ belong to the cache and stay.
    if (previous != nullptr && !pictures_.Owns(previous)) DeleteObject(previous);
  }
  // The look may have changed, so the static parts are repainted and ask for the tile's brush
  // again. The button is left out because WM_CTLCOLORSTATIC does not colour it.
  for (int part = kTileFrame; part < kTileButton; ++part) {
    InvalidateRect(GetDlgItem(hwnd_, TileId(site, part)), nullptr, TRUE);
  }
}

void GangWindow::ShowAll() {
  Layout();
  if (session_) {
    for (size_t site = 0; site < session_->Gang().SiteCount(); ++site) ShowSite(site);
  }
  ShowTotals();
  EnableControls();
}

void GangWindow::ShowStatus(const Text& text) {
  // Kept so that ShowWaitingForRecords can put it back when the wait is over; the waiting notice
  // itself never enters status_.
  status_ = text;
  SetDlgItemTextW(hwnd_, kIdStatus, W(text));
}

void GangWindow::ShowWaitingForRecords(bool waiting) {
  SetDlgItemTextW(hwnd_, kIdStatus, W(waiting ? Lang(u"IDS_WAITING_FOR_RECORDS") : status_));
}

// During a run nothing that changes the project can be used, as in the station.
void GangWindow::EnableControls() {
  const bool running = session_ && session_->Gang().InProgress() > 0;
  bool anyReady = false;
  if (session_) {
    for (size_t site = 0; site < session_->Gang().SiteCount(); ++site) {
      const bool ready = !closing_ && session_->Gang().SiteReady(site);
      // A paused site's button stays usable because PressSite resumes the site, but the site does
      // not count as ready for the button that programs all.
      const bool paused = !closing_ && session_->Gang().Site(site).state == gang::SiteState::Paused;
      anyReady = anyReady || ready;
      EnableWindow(GetDlgItem(hwnd_, TileId(static_cast<int>(site), kTileButton)), ready || paused);
    }
  }
  EnableWindow(GetDlgItem(hwnd_, kIdProgramAll), anyReady);
  const bool mayOpen = !running && !closing_ &&
                       core::CommandAllowed(core::BenchCommand::OpenProject,
                                            {operatorConfig_.operatorMode, engineer_.SignedIn()});
  EnableMenuItem(menu_, kIdOpenProject, MF_BYCOMMAND | (mayOpen ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu_, kIdSignIn, MF_BYCOMMAND | (!engineer_.SignedIn() ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu_, kIdSignOut, MF_BYCOMMAND | (engineer_.SignedIn() ? MF_ENABLED : MF_GRAYED));
  Text title = Lang(u"IDS_GANG_WINDOW_TITLE");
  if (engineer_.SignedIn()) title += u" " + Lang(u"IDS_ENGINEER_SIGNED_IN");
  // This runs after each drain of lines, so the title is set only when it differs.
  if (wnd::WindowText(hwnd_) != title) SetWindowTextW(hwnd_, W(title));
}

HBRUSH GangWindow::TileBrush(size_t site) {
  const TileLook look = LookOf(session_->Gang().Site(site));
  return static_cast<HBRUSH>(brushes_[static_cast<size_t>(look)].Get());
}

void GangWindow::Message(const Text& text) { ShowAppMessageBox(hwnd_, text); }

LRESULT CALLBACK GangWindow::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_NCCREATE, and those after WM_DESTROY has cleared the pointer, find no
  // object and go to DefWindowProcW. hwnd_ is set here because HandleMessage needs it before
  // CreateWindowExW returns.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<GangWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<GangWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->HandleMessage(msg, wParam, lParam);
}

LRESULT GangWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kSilenceTimer) OnLines();
      if (wParam == kSignOutTimer) OnSignOutTimer();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      const int site = (id - kIdTileBase) / kIdTileStride;
      // An id just below the base also divides to site 0, since integer division cuts toward zero,
      // so the id itself is tested too. Statics that belong to no present site get the default
      // colours.
      if (id < kIdTileBase || !session_ || static_cast<size_t>(site) >= session_->Gang().SiteCount()) break;
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      return reinterpret_cast<LRESULT>(TileBrush(static_cast<size_t>(site)));
    }
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DESTROY:
      // Messages still follow WM_DESTROY; with the pointer cleared they no longer reach this
      // object, and with hwnd_ null the destructor does not destroy the window a second time.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      if (msg == msg::UWM_GANG_LINE) {
        OnLines();
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace tesvar::gangui
