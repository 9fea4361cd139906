// Project files of the main window: loading at start and on Open, saving,
// and the prompt before unsaved changes are dropped.
#include <windows.h>
#include <commdlg.h>

#include <cstdlib>

#include "app/profile_values.h"
#include "app/tesvar_app.h"
#include "project/win/scoped_dll_directory.h"
#include "project/win/settings_file.h"
#include "res/resource.h"
#include "ui/win/station_message_box.h"
#include "ui/win/tesvar_dlg.h"
#include "wnd/win_text.h"

namespace tesvar {

using wnd::W;

namespace {
constexpr char16_t kSection[] = u"Setting";
constexpr wchar_t kFilter[] = L"WQF File(*.wqf)\0*.wqf\0\0";

// The platform's file dialog; empty when the operator cancelled.
Text AskForProjectPath(HWND owner, bool save) {
  wchar_t path[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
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
  const std::optional<Text> code = document_.GetIniValue(kSection, u"ManufacturerCode");
  if (!code) return false;
  codeText_ = *code;
  const std::optional<Text> serial = document_.GetIniValue(kSection, u"SerialNumber");
  if (!serial) return false;
  serialText_ = *serial;
  veskPackage_ = document_.GetIniValue(kSection, u"VeskPackage").value_or(Text());
  if (veskPackage_.empty()) veskPackage_ = toolConfig_.veskPackageDefault;
  vesk2Package_ = document_.GetIniValue(kSection, u"Vesk2Package").value_or(Text());
  if (vesk2Package_.empty()) vesk2Package_ = toolConfig_.vesk2PackageDefault;
  codeFormat_ = static_cast<int32_t>(
      ParseProfileCount(document_.GetIniValue(kSection, u"ManufacturerCodeFormat").value_or(Text())));
  snFormat_ = static_cast<int32_t>(ParseProfileCount(document_.GetIniValue(kSection, u"SnFormat").value_or(Text())));
  autoIncrement_ = EqualsNoCase(document_.GetIniValue(kSection, u"AutoIncrement").value_or(Text()), u"True");
  // The default project gives every start a fresh manufacturer code.
  if (app.currentFile.empty()) codeText_ = RandomManufacturerCode(codeFormat_, [] { return std::rand(); });
  ApplyFormatMasks();
  return true;
}

void CTesvarDlg::ApplyProjectToWindow() {
  SetFieldText(IdField::Code, codeText_);
  SetFieldText(IdField::Serial, serialText_);
  SendDlgItemMessageW(Hwnd(), IDC_CODE_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(codeFormat_), 0);
  SendDlgItemMessageW(Hwnd(), IDC_SN_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(snFormat_), 0);
  CheckDlgButton(Hwnd(), IDC_AUTO_INC, autoIncrement_ ? BST_CHECKED : BST_UNCHECKED);
  NormaliseCodeAndSerial(true, true);
}

bool CTesvarDlg::StartupLoadProject() {
  CTesvarApp& app = TheApp();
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
  if (path.empty()) {
    path = AskForProjectPath(Hwnd(), true);
    if (path.empty()) return false;
  }
  document_.SetIniValue(kSection, u"ManufacturerCode", wnd::ItemText(Hwnd(), IDC_EDIT_CODE));
  document_.SetIniValue(kSection, u"SerialNumber", wnd::ItemText(Hwnd(), IDC_EDIT_SN));
  document_.SetIniValue(kSection, u"ManufacturerCodeFormat", DecimalText(codeFormat_));
  document_.SetIniValue(kSection, u"SnFormat", DecimalText(snFormat_));
  document_.SetIniValue(kSection, u"AutoIncrement", autoIncrement_ ? u"True" : u"False");
  document_.SetIniValue(kSection, u"VeskPackage", veskPackage_);
  document_.SetIniValue(kSection, u"Vesk2Package", vesk2Package_);
  bool saved;
  {
    const ScopedDllDirectory system(app.systemFolder);
    saved = SaveIniLines(document_, path, ProjectKey());
  }
  if (!saved) {
    ShowMessage(u"IDS_SAVE_WQF_FAILED", Text());
    return true;
  }
  if (!prompt) ShowMessage(u"IDS_SAVE_WQF_OK", Text());
  app.currentFile = path;
  settingsChanged_ = false;
  UpdateTitle();
  return true;
}

void CTesvarDlg::OnOpenProject() {
  if (settingsChanged_ && !SaveProject(true)) return;
  const Text path = AskForProjectPath(Hwnd(), false);
  if (path.empty()) return;
  CTesvarApp& app = TheApp();
  app.currentFile = path;
  if (!LoadProject(path)) {
    ShowMessage(u"IDS_LOAD_WQF_FAILED", Text());
    app.currentFile.clear();
    if (!LoadProject(app.defaultProject)) {
      ShowMessage(u"IDS_LOAD_DEFAULT_WQF_FAILED", Text());
      EndDialog(IDCANCEL);
      return;
    }
  }
  ApplyProjectToWindow();
  settingsChanged_ = false;
  UpdateTitle();
  resultState_ = -1;
  ShowResultPicture();
}

void CTesvarDlg::OnSaveProjectAs() {
  TheApp().currentFile.clear();
  SaveProject(false);
}

}  // namespace tesvar
