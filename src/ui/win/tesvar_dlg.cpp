#include "ui/win/tesvar_dlg.h"

#include <string>

#include <shellapi.h>

#include "app/profile_values.h"
#include "controls/win/package_select_dlg.h"
#include "core/win/bcrypt_digest.h"
#include "core/win/record_setup.h"
#include "ui/win/window_kept_answering.h"
#include "app/tesvar_app.h"
#include "common/private_messages.h"
#include "res/resource.h"
#include "config/languages.h"
#include "ui/text_tables.h"
#include "common/utf8_text.h"
#include "common/win/captured_run.h"
#include "ui/win/about_dlg.h"
#include "ui/win/installation_check_dlg.h"
#include "ui/win/station_message_box.h"
#include "wnd/bitmaps.h"
#include "wnd/combo_box.h"
#include "wnd/deferred_enable.h"
#include "common/win/win_text.h"

namespace tesvar {

using wnd::W;

namespace {
// Timer ids come back as the wParam of WM_TIMER, where HandleMessage sends kSignOutTimer to the
// sign-out check and any other id to the conflict check.
constexpr UINT_PTR kConflictTimer = 1;
constexpr UINT_PTR kSignOutTimer = 2;
constexpr UINT kSignOutCheckMs = 1000;

struct BenchControl {
  int id;
  core::BenchCommand command;
};
// Ties each control to the command that decides whether it may be used. EnableControls and
// ApplyBenchLocks walk this table, so a control left out of it is switched by neither.
constexpr BenchControl kBenchControls[] = {
    {IDC_EDIT_CODE, core::BenchCommand::EditCode},
    {IDC_EDIT_SN, core::BenchCommand::EditSerial},
    {IDC_AUTO_INC, core::BenchCommand::SwitchAutoIncrement},
    {IDC_RESET, core::BenchCommand::ResetCounters},
    {IDC_PROGRAM_AND_LOCK, core::BenchCommand::ProgramAndLock},
    {IDC_CODE_FORMAT, core::BenchCommand::ChooseCodeFormat},
    {IDC_SN_FORMAT, core::BenchCommand::ChooseSerialFormat},
};

// The 16-character access string both libraries check; a setting of the
// installation, never a literal of the program.
Text AccessString() {
  const CTesvarApp& app = TheApp();
  return app.SettingReader()->GetString(app.settingFile, u"Config", u"AccessString", u"", 17);
}
constexpr UINT kConflictPeriodMs = 500;

// Follows the first depth entries of path as zero-based positions. Depth 0 gives back menu itself,
// and a position without a submenu ends the walk with null.
HMENU SubMenuAt(HMENU menu, const std::vector<int>& path, size_t depth) {
  for (size_t i = 0; i < depth && menu != nullptr; ++i) menu = GetSubMenu(menu, path[i]);
  return menu;
}
}  // namespace

CTesvarDlg::CTesvarDlg() : CBaseSubDlg(IDD_TESVAR_DIALOG) {
  writerKindMask_ = devices::kWriterKindMask;
  chipDataInitValue_ = devices::kChipDataInitValue;
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
  station_.SetDigest(&digest_);
}

CTesvarDlg::~CTesvarDlg() {
  // Once attached, the menu is the window's and goes with it.
  if (mainMenu_ != nullptr && !menuAttached_) DestroyMenu(mainMenu_);
}

bool CTesvarDlg::OnInitDialog() {
  const HMENU sysMenu = GetSystemMenu(Hwnd(), FALSE);
  wchar_t about[256] = {};
  if (sysMenu != nullptr && LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 256) > 0) {
    AppendMenuW(sysMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sysMenu, MF_STRING, IDM_ABOUTBOX, about);
  }
  SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  if (!InitStation()) EndDialog(IDCANCEL);
  SetTimer(Hwnd(), kConflictTimer, kConflictPeriodMs, nullptr);
  // operatorConfig_ is filled by SetUpOperatorMode inside InitStation, so this test has to come
  // after it.
  if (operatorConfig_.operatorMode) SetTimer(Hwnd(), kSignOutTimer, kSignOutCheckMs, nullptr);
  // Putting texts into the entry fields during the start raises EN_CHANGE, which OnFieldEdited
  // counts as an edit. Clearing the flag here, before the title is composed, keeps a freshly
  // started station from asking to save.
  settingsChanged_ = false;
  UpdateTitle();
  return true;
}

// False from any step stops the start, and OnInitDialog then ends the dialog. The menu is loaded
// first because operator mode and the record setup delete items from it; a null menu is tolerated
// throughout, so each use tests for it.
bool CTesvarDlg::InitStation() {
  mainMenu_ = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN_MENU));
  if (mainMenu_ == nullptr) OutputDebugStringW(L"Tesvar: the main menu could not be loaded; running without it\n");
  SetUpControls();
  if (!LoadDeviceLibraries()) return false;
  // Without Setting.ini the access string is empty too; name the real cause.
  if (!TheApp().SettingReader()->FileReadable(TheApp().settingFile)) {
    ShowMessage(u"IDS_SETTING_MCU_FIRSTLY", Text());
    return false;
  }
  // Without these the libraries refuse to start and no project opens; say
  // which one is missing before either is tried.
  if (const std::optional<Text> missing = MissingConfigKey(*TheApp().SettingReader(), TheApp().settingFile)) {
    ShowMessage(u"IDS_SETTING_KEY_MISSING", *missing + u" (" + TheApp().settingFile + u")");
    return false;
  }
  if (!SetUpOperatorMode()) return false;
  // Has to precede InitDeviceLibraries, since the libraries check this string when they start.
  station_.SetAccessString(AccessString());
  if (!InitDeviceLibraries(0, 0)) return false;
  if (!LoadToolConfig()) return false;
  ConfigureStationRecords(station_, *TheApp().SettingReader(), TheApp().settingFile, TheApp().programFolder, Text(),
                          std::make_shared<WindowKeptAnswering>(Hwnd(), [this](bool waiting) {
                            // The waiting text goes straight to the control and leaves
                            // lastStatusKey_ alone, so the other branch can put the earlier status
                            // back, or clear the line when there was none.
                            if (waiting) {
                              SetItemTextIfChanged(IDC_STATUS, LocalisedText(u"IDS_WAITING_FOR_RECORDS", Text()));
                            } else {
                              SetItemTextIfChanged(IDC_STATUS, lastStatusKey_.empty() ? Text() : LocalisedText(lastStatusKey_, lastStatusParameter_));
                            }
                          }));
  // Without records there is nothing to export: the menu is as it always was.
  if (!station_.Records().Enabled() && mainMenu_ != nullptr) DeleteMenu(mainMenu_, ID_FILE_EXPORT_RECORDS, MF_BYCOMMAND);
  if (!StartupLoadProject()) return false;
  // Writes through station_.Audit, so it has to follow ConfigureStationRecords.
  AuditSettingsSeen();
  ApplyLanguage();
  UpdateTitle();
  // Comes last because the thread sends messages to this window, which by now has its fields,
  // project, menu and language.
  return StartInitThread();
}

bool CTesvarDlg::LoadToolConfig() {
  CTesvarApp& app = TheApp();
  // When no configuration comes back, status only chooses the message: a too long chip name gets
  // its own text, any other cause the general one.
  ToolConfigStatus status = ToolConfigStatus::Read;
  std::optional<ToolConfig> config = ReadToolConfig(*app.SettingReader(), app.settingFile, &status);
  if (!config) {
    ShowMessage(status == ToolConfigStatus::McuNameTooLong ? u"IDS_MCU_NAME_TOO_LONG" : u"IDS_SETTING_MCU_FIRSTLY",
                Text());
    return false;
  }
  toolConfig_ = std::move(*config);
  station_.SetChip(toolConfig_.mcuName);
  // Both lists get the same labels in the same order; the selected position is itself the format
  // number that OnFormatChange stores in the project.
  for (const int combo : {IDC_CODE_FORMAT, IDC_SN_FORMAT}) wnd::ComboBox(Item(combo)).Fill(toolConfig_.formatLabels);
  const int32_t buzzer =
      ChooseBuzzerIndex(toolConfig_.buzzers, app.buzzerName, toolConfig_.buzzerDefault, station_.BuzzerIndex());
  station_.SetBuzzerIndex(buzzer);
  StoreBuzzerChoice(toolConfig_.buzzers, buzzer, app.buzzerName);
  ShowResultPicture();
  UpdateCounters();
  return true;
}

void CTesvarDlg::ShowResult(core::ResultPicture picture) {
  resultPicture_ = picture;
  ShowResultPicture();
}

void CTesvarDlg::ShowResultPicture() {
  const char16_t* name = resultPicture_ == core::ResultPicture::Ok     ? u"OK"
                         : resultPicture_ == core::ResultPicture::Fail ? u"FAIL"
                                                                        : u"Normal";
  const Text path = TheApp().imagesFolder + u"\\" + name + u".bmp";
  // Without the bitmap file the control keeps the picture it had, so a missing image never blanks
  // the result.
  if (GetFileAttributesW(W(path)) == INVALID_FILE_ATTRIBUTES) return;
  const HBITMAP shown = pictures_.Get(path, GetSysColor(COLOR_BTNFACE));
  // STM_SETIMAGE returns the image it replaced. Pictures held by pictures_ are shown again later
  // and must not be deleted here, hence the Owns test below.
  const auto previous = reinterpret_cast<HGDIOBJ>(
      SendMessageW(Item(IDC_RESULT_PICTURE), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown)));
  // A control that kept a copy of the last picture hands that copy back.
  if (previous != nullptr && !pictures_.Owns(previous)) DeleteObject(previous);
}

// Remembers what the core asked for, then lets the operator locks narrow it: with enable true, a
// control whose command Access() does not allow still ends up off. With enable false all of them
// go off.
void CTesvarDlg::EnableControls(bool enable) {
  controlsEnabled_ = enable;
  for (const BenchControl& control : kBenchControls) {
    EnableBenchControl(control.id, enable && core::CommandAllowed(control.command, Access()));
  }
}

// Repeats the last EnableControls request under the present access. Because controlsEnabled_ takes
// part, an engineer signing in while the core has the controls off does not turn them on.
void CTesvarDlg::ApplyBenchLocks() {
  for (const BenchControl& control : kBenchControls) {
    // Program & Lock is never locked; its state is the core's alone.
    if (control.command == core::BenchCommand::ProgramAndLock) continue;
    EnableBenchControl(control.id, controlsEnabled_ && core::CommandAllowed(control.command, Access()));
  }
  UpdateTitle();
}

void CTesvarDlg::EnableBenchControl(int id, bool enable) {
  // The run's second begin message finds them off already.
  const HWND control = Item(id);
  // IsWindowEnabled returns a BOOL, so it is turned into a bool before the comparison; a control
  // already in the wanted state is not touched and does not repaint.
  if ((IsWindowEnabled(control) != FALSE) != enable) wnd::EnableWithDeferredPaint(control, enable);
}

void CTesvarDlg::UpdateTitle() {
  Text title = ComposeWindowTitle(TheApp().GetLanguageText(u"IDS_TITLE"), TheApp().currentFile, settingsChanged_);
  if (engineer_.SignedIn()) title += u" " + TheApp().GetLanguageText(u"IDS_ENGINEER_SIGNED_IN");
  // Every run with auto-increment marks the project changed again; the
  // caption is repainted only when its text really changes.
  if (wnd::WindowText(Hwnd()) != title) SetWindowTextW(Hwnd(), W(title));
}

void CTesvarDlg::UpdateCounters() {
  const CTesvarApp& app = TheApp();
  SetItemTextIfChanged(IDC_TOTAL_COUNT, FormatCount(static_cast<uint32_t>(app.totalCount)));
  SetItemTextIfChanged(IDC_SUCCESS_COUNT, FormatCount(app.successCount));
  SetItemTextIfChanged(IDC_FAIL_COUNT, FormatCount(app.failCount));
}

// Goes from the application's language name to an index, while OnLanguageCommand starts from a
// menu index; both finish in ApplyLanguageIndex.
void CTesvarDlg::ApplyLanguage() {
  languageIndex_ = LanguageIndexOf(TheApp().CurrentLanguage(), languageIndex_);
  ApplyLanguageIndex();
}

void CTesvarDlg::ApplyLanguageIndex() {
  // Set before any text is applied, because the menu, control and title texts below are looked up
  // in the application's current language.
  TheApp().SetCurrentLanguage(LanguageName(languageIndex_));
  station_.SetLanguage(LanguageName(languageIndex_));
  if (mainMenu_ != nullptr) {
    // Relies on the language command ids being consecutive and in index order: index 0 marks
    // ID_LANGUAGE_ENGLISH, index 1 the id after it. OnInitMenuPopup and OnCommand count the same
    // way.
    CheckMenuRadioItem(mainMenu_, ID_LANGUAGE_ENGLISH, ID_LANGUAGE_TRADITIONAL,
                       ID_LANGUAGE_ENGLISH + static_cast<UINT>(languageIndex_), MF_BYCOMMAND);
  }
  ApplyMenuTexts();
  ApplyControlTexts();
  UpdateTitle();
}

void CTesvarDlg::ApplyMenuTexts() {
  if (mainMenu_ == nullptr) return;
  for (const MenuTextKey& item : MenuTextKeys()) {
    // The last entry of a path is the item itself, so the walk stops one level above it. A path of
    // {0, 3} gives the submenu at position 0, and the label is then set on its item at position 3.
    const HMENU parent = SubMenuAt(mainMenu_, item.path, item.path.size() - 1);
    if (parent == nullptr) continue;
    const Text label = TheApp().GetLanguageText(item.key);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // MIIM_STRING alone replaces the label and leaves the item's id, check mark and state as they
    // are.
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(W(label));
    SetMenuItemInfoW(parent, static_cast<UINT>(item.path.back()), TRUE, &info);
  }
  if (SetMenu(Hwnd(), mainMenu_)) menuAttached_ = true;
  // Windows does not redraw the menu bar by itself when the menu changes after the window was
  // created.
  DrawMenuBar(Hwnd());
}

void CTesvarDlg::ApplyControlTexts() {
  for (const ControlTextKey& entry : kControlTextKeys) {
    SetDlgItemTextW(Hwnd(), entry.controlId, W(TheApp().GetLanguageText(entry.key)));
  }
  ApplyTipTexts();
  // The status is looked up again from its key, because the text on screen is still in the
  // previous language.
  if (!lastStatusKey_.empty()) ShowStatus(lastStatusKey_, lastStatusParameter_);
  // During an action the writer line is left as it is; otherwise the station sends its last writer
  // message again in the new language.
  if (station_.HasWriterMessage() && !ActionBusy()) station_.ShowTranslatedWriterMessage();
}

// An empty parameter means no substitution: the text comes back exactly as it was looked up.
Text CTesvarDlg::LocalisedText(const Text& key, const Text& parameter) const {
  const Text text = TheApp().GetLanguageText(key);
  return parameter.empty() ? text : FormatWithOneString(text, parameter);
}

void CTesvarDlg::ShowMessage(Text key, Text parameter) {
  ShowAppMessageBox(Hwnd(), LocalisedText(key, parameter));
}

// Keeps the key and parameter rather than the finished text, so ApplyControlTexts can translate
// the status and the record wait in InitStation can restore it.
void CTesvarDlg::ShowStatus(Text key, Text parameter) {
  lastStatusKey_ = key;
  lastStatusParameter_ = parameter;
  SetItemTextIfChanged(IDC_STATUS, LocalisedText(key, parameter));
}

void CTesvarDlg::ShowWriterText(Text key, Text parameter) {
  SetItemTextIfChanged(IDC_WRITER_TEXT, LocalisedText(key, parameter));
}

// A text set again repaints its control all the same under Wine; each run
// shows the same "Executing..." and empty writer line twice.
void CTesvarDlg::SetItemTextIfChanged(int id, const Text& text) {
  if (wnd::WindowText(Item(id)) == text) return;
  SetWindowTextW(Item(id), W(text));
}

void CTesvarDlg::OnLanguageCommand(int index) {
  languageIndex_ = index;
  ApplyLanguageIndex();
}

void CTesvarDlg::OnBuzzerCommand(int index) {
  station_.SetBuzzerIndex(index);
  StoreBuzzerChoice(toolConfig_.buzzers, index, TheApp().buzzerName);
}

// Runs each time a popup opens and sets marks from the present state, so handlers need not update
// the menu themselves. An item that opens a submenu reports the id -1, which matches none of the
// ranges.
void CTesvarDlg::OnInitMenuPopup(HMENU popup) {
  const int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(popup, i);
    if (id >= ID_LANGUAGE_ENGLISH && id <= ID_LANGUAGE_TRADITIONAL) {
      const bool on = static_cast<int>(id - ID_LANGUAGE_ENGLISH) == languageIndex_;
      CheckMenuItem(popup, i, MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
    } else if (id >= ID_BUZZER_GREAT && id <= ID_BUZZER_ALERT) {
      const bool on = static_cast<int>(id - ID_BUZZER_GREAT) == station_.BuzzerIndex();
      CheckMenuItem(popup, i, MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
    } else if (id == ID_ENGINEER_SIGN_IN || id == ID_ENGINEER_SIGN_OUT) {
      // The two items are opposites: signed out, sign-in compares false with false and is enabled,
      // while sign-out compares true with false and is greyed.
      const bool on = (id == ID_ENGINEER_SIGN_OUT) == engineer_.SignedIn();
      EnableMenuItem(popup, i, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
  }
}

void CTesvarDlg::OpenUserGuide() {
  const Text path = TheApp().manualFolder + u"\\UserGuide(" + LanguageName(languageIndex_) + u").pdf";
  const auto opened = reinterpret_cast<INT_PTR>(ShellExecuteW(Hwnd(), L"open", W(path), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; anything up to 32 is an error code.
  if (opened > 32) return;
  // The looked-up text is itself passed through the lookup as a key.
  ShowMessage(FormatWithOneString(TheApp().GetLanguageText(u"IDS_LOAD_MANUAL_FORMAT_FAILED"), path), Text());
}

// The station has no help of its own: the platform's help file, named after
// the program, opens at its contents, or Windows says why it cannot.
void CTesvarDlg::OpenPlatformHelp() {
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  // A length equal to the buffer size means the path was cut off, so no help file name is built
  // from it.
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring helpFile(program, length);
  // Searching for a dot or a backslash together finds whichever comes last, so a dot in a folder
  // name is not taken for an extension. C:\v1.2\Station keeps its whole path and gains .HLP, while
  // C:\bin\Station.exe becomes C:\bin\Station.HLP.
  const size_t dot = helpFile.find_last_of(L".\\");
  if (dot != std::wstring::npos && helpFile[dot] == L'.') helpFile.erase(dot);
  helpFile += L".HLP";
  WinHelpW(Hwnd(), helpFile.c_str(), HELP_FINDER, 0);
}

// The checks are TesvarCmd's, run in a process of their own: the libraries
// initialised there never disturb this station's, and a check that hangs is
// ended after a minute.
void CTesvarDlg::CheckInstallation() {
  if (RefusedUntilSettled()) return;
  constexpr DWORD kCheckLimitMs = 60 * 1000;
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const CapturedRun run = RunCaptured(TheApp().programFolder + u"\\TesvarCmd.exe", u"doctor", kCheckLimitMs);
  SetCursor(previous);
  // A process that could not start and one that ran past the limit get the same message, which
  // names the command so it can be run by hand.
  if (!run.started || !run.finished) {
    ShowMessage(u"IDS_CHECK_INSTALLATION_FAILED", TheApp().programFolder + u"\\TesvarCmd.exe doctor");
    return;
  }
  Text report;
  for (const char16_t c : FromUtf8(run.out)) {
    // Turns a bare line feed into CR LF and leaves existing pairs alone: "a\nb\r\n" becomes
    // "a\r\nb\r\n". The empty test guards back() when the output starts with a line feed.
    if (c == u'\n' && (report.empty() || report.back() != u'\r')) report += u'\r';
    report += c;
  }
  CInstallationCheckDlg dialog(std::move(report));
  dialog.DoModal(Hwnd());
}

// The package of the connected writer's model; a writer of kind 8 counts as
// the first model, as the chip-data preparation treats it.
void CTesvarDlg::OnSelectPackage() {
  if (LockedForOperator(core::BenchCommand::SelectPackage)) return;
  // Points at the project's own entry, so the assignment below changes the project directly; null
  // means there is no writer whose package could be chosen.
  Text* package = station_.MutablePackageOfWriterKind(devices::WriterKind(station_.CurrentWriter()));
  if (package == nullptr) {
    ShowAppMessageBox(Hwnd(), TheApp().GetLanguageText(u"IDS_CONNECT_DEVICE_FIRSTLY"));
    return;
  }
  CPackageSelectDlg dialog(*package, toolConfig_.packages, station_.ChipData());
  if (dialog.DoModal(Hwnd()) != IDOK) return;
  const Text chosen = dialog.SelectedPackage();
  // Must compare before the assignment overwrites the old name. A change of letter case alone is
  // stored but does not mark the project changed.
  if (!EqualsNoCase(chosen, *package)) MarkSettingsChanged();
  *package = chosen;
  const wnd::ComboBox list(Item(IDC_PACKAGE_LIST));
  const int found = list.Find(chosen);
  if (found >= 0) list.Select(found);
  // The new package goes on record before PackageChosen below can set the waiting writer to work.
  station_.AuditChanges();
  // A writer that waited for its package may program now.
  if (station_.PackageMissing()) (void)station_.PackageChosen();
}

void CTesvarDlg::OnSysCommand(WPARAM, LPARAM) {
  CAboutDlg about(station_.CurrentFingerprint());
  about.DoModal(Hwnd());
}

void CTesvarDlg::OnClose() {
  switch (station_.State().RequestClose()) {
    case core::CloseDecision::RefuseBusy:
      ShowLocalisedMessageBox(Hwnd(), u"Executing, please try again later", u"IDS_WARNING", MB_OK);
      return;
    case core::CloseDecision::Defer:  // the initialisation thread still sends to this window
      return;
    case core::CloseDecision::Proceed:
      break;
  }
  if (settingsChanged_ && !SaveProject(true)) return;
  // The last chip's outcome, if the records refused it, gets its last chance.
  (void)station_.WritePendingOutcomes(true);
  if (engineer_.SignedIn()) station_.Audit("sign_out", Text(), u"exit");
  EndDialog(IDOK);
}

void CTesvarDlg::OnInitThreadDone(bool closeNow) {
  // Posted rather than called, so that OnClose runs from the message loop after the handling of
  // the thread's end has returned.
  if (closeNow) PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

void CTesvarDlg::OnConflictTimer() {
  // The warning box below runs its own message loop, so further timer ticks arrive while it is
  // open; the flag keeps them from stacking a second box every 500 ms.
  if (conflictCheckRunning_) return;
  conflictCheckRunning_ = true;
  if (HWND other = FindWindowW(W(Text(kConflictWindowClass)), nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(other, &pid);
    // The other program is ended at once, with no chance to save. If its process cannot be opened
    // the warning still appears, and comes back on a later tick while that window exists.
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
      TerminateProcess(process, 4);
      CloseHandle(process);
    }
    ShowAppMessageBox(Hwnd(), TheApp().GetLanguageText(u"IDS_ZOLVAN77_CONFLICT_WARNING2"));
  }
  conflictCheckRunning_ = false;
}

// True means the command was dealt with, which includes a refused one. Notifications that depend
// on their code are tested first; the switch below looks at the id alone.
bool CTesvarDlg::OnCommand(WORD id, WORD code) {
  if ((id == IDC_EDIT_CODE || id == IDC_EDIT_SN) && code == EN_CHANGE) {
    OnFieldEdited();
    return true;
  }
  if ((id == IDC_CODE_FORMAT || id == IDC_SN_FORMAT) && code == CBN_SELCHANGE) {
    OnFormatChange(id == IDC_CODE_FORMAT ? IdField::Code : IdField::Serial);
    return true;
  }
  if (id == IDC_AUTO_INC && code == BN_CLICKED) {
    OnAutoIncrementClicked();
    return true;
  }
  if (id >= ID_LANGUAGE_ENGLISH && id <= ID_LANGUAGE_TRADITIONAL) {
    OnLanguageCommand(id - ID_LANGUAGE_ENGLISH);
    return true;
  }
  if (id >= ID_BUZZER_GREAT && id <= ID_BUZZER_ALERT) {
    OnBuzzerCommand(id - ID_BUZZER_GREAT);
    return true;
  }
  switch (id) {
    case IDC_PROGRAM_AND_LOCK:
      OnProgramAndLock();
      return true;
    case IDC_RESET:
      if (LockedForOperator(core::BenchCommand::ResetCounters)) return true;
      // Recorded before ResetCounts, while the old success, fail and total counts can still be
      // read.
      station_.Audit("counters_reset",
                     FormatCount(TheApp().successCount) + u"/" + FormatCount(TheApp().failCount) + u"/" +
                         FormatCount(static_cast<uint32_t>(TheApp().totalCount)),
                     u"0/0/0");
      TheApp().ResetCounts();
      UpdateCounters();
      return true;
    case ID_FILE_OPEN:
      OnOpenProject();
      return true;
    case ID_FILE_SAVE:
      OnSaveProject();
      return true;
    case ID_FILE_SAVE_AS:
      OnSaveProjectAs();
      return true;
    case ID_FILE_EXPORT_RECORDS:
      OnExportRecords();
      return true;
    case ID_ENGINEER_SIGN_IN:
      OnEngineerSignIn();
      return true;
    case ID_ENGINEER_SIGN_OUT:
      OnEngineerSignOut();
      return true;
    case ID_SELECT_PACKAGE:
      OnSelectPackage();
      return true;
    case ID_USER_GUIDE:
      OpenUserGuide();
      return true;
    case ID_HELP:
      OpenPlatformHelp();
      return true;
    case ID_CHECK_INSTALLATION:
      CheckInstallation();
      return true;
    case ID_ABOUT: {
      CAboutDlg about(station_.CurrentFingerprint());
      about.DoModal(Hwnd());
      return true;
    }
    case IDCANCEL:  // Esc goes through the close rules
      OnClose();
      return true;
    case IDOK:  // Enter never closes the window
    case ID_ALT_F:
      return true;
    default:
      return false;
  }
}

// True means the message is finished and result holds its answer; false leaves it to the default
// handling.
bool CTesvarDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so 16 to 31 all stand for the
      // command 16. SC_CLOSE, 0xF060, has a low word far above the range and goes on to the
      // default handling.
      if (LOWORD(wParam) >= 16 && LOWORD(wParam) <= 31) {
        OnSysCommand(wParam, lParam);
        return true;
      }
      return false;
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window's system menu, which has none of the items updated
      // here.
      if (!HIWORD(lParam)) OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
      return false;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(icon_);
      return true;
    case WM_TIMER:
      if (wParam == kSignOutTimer) {
        OnSignOutTimer();
      } else {
        OnConflictTimer();
      }
      return true;
    case WM_CLOSE:
      OnClose();
      return true;
    case WM_HELP:  // F1 is the standard help command, as in any program of the platform
      OpenPlatformHelp();
      result = TRUE;
      return true;
    case msg::UM_EDIT_FOCUS_LOST:
      // lParam carries the address of the field object that lost the focus, so it is compared with
      // the two members rather than with a window handle.
      if (lParam == reinterpret_cast<LPARAM>(&codeField_)) station_.NormaliseField(IdField::Code);
      if (lParam == reinterpret_cast<LPARAM>(&serialField_)) station_.NormaliseField(IdField::Serial);
      // Typed texts are on record once the operator leaves the field.
      station_.AuditChanges();
      result = 1;
      return true;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      // A click anywhere takes the focus from an entry field, which normalises it.
      SetFocus(Item(IDC_CODE_FORMAT));
      return false;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // The second field is asked only when the first does not claim the control; when neither
      // does, the default colours apply.
      return codeField_.OnCtlColor(message, wParam, lParam, result) ||
             serialField_.OnCtlColor(message, wParam, lParam, result);
    default:
      return CBaseSubDlg::HandleMessage(message, wParam, lParam, result);
  }
}

}  // namespace tesvar
