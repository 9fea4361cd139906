// Project files of the main window: loading at start and on Open, saving,
// and the prompt before unsaved changes are dropped.
#include <windows.h>
#include <commdlg.h>

#include "app/tesvar_app.h"
#include "project/fresh_code.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"
#include "common/utf8_text.h"
#include "common/win/local_day.h"
#include "core/project_values.h"
#include "records/csv_export.h"
#include "ui/win/export_records_dlg.h"
#include "res/resource.h"
#include "ui/win/station_message_box.h"
#include "ui/win/tesvar_dlg.h"
#include "wnd/combo_box.h"
#include "common/win/win_text.h"

namespace tesvar {

using wnd::W;

namespace {
constexpr wchar_t kFilter[] = L"WQF File(*.wqf)\0*.wqf\0\0";
constexpr wchar_t kCsvFilter[] = L"CSV (*.csv)\0*.csv\0\0";

// The platform's file dialog; empty when the operator cancelled.
Text AskForProjectPath(HWND owner, bool save, const wchar_t* filter = kFilter) {
  wchar_t path[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH;
  // An empty default extension appends the filter's to a bare name.
  ofn.lpstrDefExt = L"";
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  return chosen ? wnd::FromW(path) : Text();
}
}  // namespace

// The key of the project files' cipher: a setting of the installation.
Text CTesvarDlg::ProjectKey() const {
  const CTesvarApp& app = TheApp();
  return app.SettingReader()->GetString(app.settingFile, u"Config", u"ProjectKey", u"", 17);
}

bool CTesvarDlg::LoadProject(const Text& path) {
  CTesvarApp& app = TheApp();
  bool loaded;
  {
    const ScopedDllDirectory system(app.systemFolder);
    loaded = LoadIniLines(document_, path, ProjectKey());
  }
  if (!loaded) return false;
  std::optional<core::ProjectValues> values =
      core::ReadProjectValues(document_, toolConfig_.veskPackageDefault, toolConfig_.vesk2PackageDefault);
  if (!values) return false;
  // The default project gives every start a fresh manufacturer code.
  if (app.currentFile.empty()) values->code = FreshManufacturerCode(values->codeFormat, GetCurrentProcessId());
  station_.Project() = std::move(*values);
  station_.SetProjectFile(path);
  ApplyFormatMasks();
  return true;
}

void CTesvarDlg::ApplyProjectToWindow() {
  const core::ProjectValues& project = station_.Project();
  // A text that does not fit its field leaves the field as it was.
  (void)station_.ShowProjectFields();
  wnd::ComboBox(Item(IDC_CODE_FORMAT)).Select(project.codeFormat);
  wnd::ComboBox(Item(IDC_SN_FORMAT)).Select(project.snFormat);
  wnd::CheckBox(Item(IDC_AUTO_INC)).SetChecked(project.autoIncrement);
  // A project's own values are no change of anyone's.
  station_.AuditBaseline();
}

bool CTesvarDlg::StartupLoadProject() {
  CTesvarApp& app = TheApp();
  if (operatorConfig_.operatorMode) {
    if (!LoadReleasedProject()) return false;
    UpdateTitle();
    ApplyProjectToWindow();
    return true;
  }
  const bool exists =
      !app.currentFile.empty() && GetFileAttributesW(W(app.currentFile)) != INVALID_FILE_ATTRIBUTES;
  if (exists && LoadProject(app.currentFile)) {
    UpdateTitle();
  } else {
    app.currentFile.clear();
    if (!LoadProject(app.defaultProject)) {
      ShowMessage(u"IDS_LOAD_DEFAULT_WQF_FAILED", Text());
      return false;
    }
  }
  ApplyProjectToWindow();
  return true;
}

bool CTesvarDlg::SaveProject(bool prompt) {
  if (prompt) {
    const int answer = ShowLocalisedMessageBox(Hwnd(), u"Setting has changed, do you need to save it?",
                                               u"IDS_WARNING", MB_YESNOCANCEL);
    if (answer == IDNO) return true;
    if (answer != IDYES) return false;
  }
  CTesvarApp& app = TheApp();
  Text path = app.currentFile;
  const char* audited = path.empty() ? "project_saved_as" : "project_saved";
  if (path.empty()) {
    path = AskForProjectPath(Hwnd(), true);
    if (path.empty()) return false;
  }
  core::ProjectValues values = station_.Project();
  values.code = FieldText(IdField::Code);
  values.serial = FieldText(IdField::Serial);
  core::WriteProjectValues(document_, values);
  bool saved;
  {
    const ScopedDllDirectory system(app.systemFolder);
    saved = SaveIniLines(document_, path, ProjectKey());
  }
  if (!saved) {
    ShowMessage(u"IDS_SAVE_WQF_FAILED", Text());
    return true;
  }
  app.currentFile = path;
  station_.SetProjectFile(path);
  station_.Audit(audited, Text(), path);
  // The product may have changed, and operator mode programs the released
  // one only.
  ReleaseCurrentProject();
  // Cleared before the box: a change made while it is open stays marked.
  settingsChanged_ = false;
  UpdateTitle();
  if (!prompt) ShowMessage(u"IDS_SAVE_WQF_OK", Text());
  return true;
}

bool CTesvarDlg::RefusedUntilSettled() {
  const core::StationPhase phase = station_.State().Phase();
  if (phase == core::StationPhase::Ready) return false;
  const bool starting = phase == core::StationPhase::Starting || phase == core::StationPhase::Initialising;
  ShowLocalisedMessageBox(Hwnd(), starting ? u"IDS_STILL_STARTING" : u"Executing, please try again later",
                          u"IDS_WARNING", MB_OK);
  return true;
}

void CTesvarDlg::OnSaveProject() {
  if (LockedForOperator(core::BenchCommand::SaveProject) || RefusedUntilSettled()) return;
  SaveProject(false);
}

void CTesvarDlg::OnOpenProject() {
  if (LockedForOperator(core::BenchCommand::OpenProject)) return;
  // A failed open can end the window, which a run or the initialisation
  // thread must never see.
  if (RefusedUntilSettled()) return;
  if (!MayRelease()) return;
  if (settingsChanged_ && !SaveProject(true)) return;
  const Text path = AskForProjectPath(Hwnd(), false);
  if (path.empty()) return;
  CTesvarApp& app = TheApp();
  app.currentFile = path;
  if (!LoadProject(path)) {
    ShowMessage(u"IDS_LOAD_WQF_FAILED", Text());
    app.currentFile.clear();
    // Operator mode goes back to the released project, never the default one.
    if (operatorConfig_.operatorMode ? !LoadReleasedProject() : !LoadProject(app.defaultProject)) {
      ShowMessage(u"IDS_LOAD_DEFAULT_WQF_FAILED", Text());
      EndDialog(IDCANCEL);
      return;
    }
  }
  ApplyProjectToWindow();
  station_.Audit("project_opened", Text(), app.currentFile.empty() ? app.defaultProject : app.currentFile);
  ReleaseCurrentProject();
  settingsChanged_ = false;
  UpdateTitle();
  ShowResult(core::ResultPicture::Normal);
}

void CTesvarDlg::OnExportRecords() {
  if (!station_.Records().Enabled()) {
    ShowMessage(u"IDS_RECORDS_OFF", Text());
    return;
  }
  // The store belongs to the run: its outcome must find it open.
  if (!station_.State().Settled()) {
    ShowMessage(u"IDS_EXPORT_RECORDS_BUSY", Text());
    return;
  }
  CExportRecordsDlg choice;
  if (choice.DoModal(Hwnd()) != IDOK) return;
  const Text path = AskForProjectPath(Hwnd(), true, kCsvFilter);
  if (path.empty()) return;
  const records::StoreStatus status = station_.Records().Export(
      choice.FromDay().empty() ? std::string() : LocalDayStartUtc(choice.FromDay()), ToUtf8(path));
  if (!status.Ok()) {
    ShowMessage(u"IDS_EXPORT_RECORDS_FAILED", FromUtf8(status.reason));
    return;
  }
  ShowMessage(u"IDS_EXPORT_RECORDS_DONE", path);
}

void CTesvarDlg::OnSaveProjectAs() {
  if (LockedForOperator(core::BenchCommand::SaveProjectAs) || RefusedUntilSettled()) return;
  TheApp().currentFile.clear();
  SaveProject(false);
}

}  // namespace tesvar
