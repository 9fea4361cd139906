#pragma once
// The station's one window: the production core's view on the screen.
#include "core/win/base_sub_dlg.h"
#include "controls/win/lu_edit.h"
#include "core/bench_locks.h"
#include "core/engineer_session.h"
#include "app/machine_scope.h"
#include "core/operator_config.h"
#include "core/win/bcrypt_digest.h"
#include "project/code_serial.h"
#include "project/settings_document.h"
#include "config/tool_config.h"
#include "ui/win/result_pictures.h"
#include "common/win/scoped.h"

namespace tesvar {

class CTesvarDlg final : public CBaseSubDlg {
public:
  CTesvarDlg();
  ~CTesvarDlg() override;

  void UpdateTitle();
  void UpdateCounters();
  void ApplyLanguage();
  void ApplyMenuTexts();
  void ApplyControlTexts();

  void ShowResultPicture();
  void ApplyFormatMasks();
  // Shows a text the core let into the field.
  bool SetFieldText(IdField field, const Text& text) override;
  void EnableControls(bool enable) override;
  void OnInitBegin() override;
  int32_t OnActionBegin() override;
  int32_t OnActionEnd(int32_t result, devices::ChipDataHandle* handle) override;
  int32_t OnWriterMessage(WPARAM wParam, LPARAM lParam) override;
  void OnInitEnd(LPARAM lParam, WPARAM repeat) override;
  void ShowMessage(Text key, Text parameter) override;
  void ShowStatus(Text key, Text parameter) override;
  void ShowWriterText(Text key, Text parameter) override;

  // The rest of the core's view.
  void ShowErrorText(const Text& text) override;
  void ShowResult(core::ResultPicture picture) override;
  void ShowCounters() override { UpdateCounters(); }
  void EnableProgramButton(bool enable) override;
  Text FieldText(IdField field) override;
  bool AutoIncrementChecked() override;
  void ShowAutoIncrement(bool checked) override;
  void MarkProjectChanged() override { MarkSettingsChanged(); }
  void ShowWriters(const std::vector<Text>& items, int selected) override;
  void ShowPackages(const std::vector<Text>& items, int selected) override;
  bool ConfirmFirmwareUpdate() override;
  bool ConfirmNextFreeSerial(const core::UsedSerial& used) override;

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool OnInitDialog() override;

  void OnInitThreadDone(bool closeNow) override;

private:
  bool InitStation();
  bool LoadToolConfig();
  void SetUpControls();
  // Project files.
  [[nodiscard]] bool LoadProject(const Text& path);
  void ApplyProjectToWindow();
  // False means stop: the operator cancelled, the caller abandons its action.
  bool SaveProject(bool prompt);
  [[nodiscard]] bool StartupLoadProject();
  // Open, Save and Save as wait until the station is ready: a run that ends
  // meanwhile steps the serial number they would read or replace. True when
  // refused; the operator has been told why.
  bool RefusedUntilSettled();
  void OnOpenProject();
  void OnSaveProject();
  void OnSaveProjectAs();
  void OnExportRecords();
  Text ProjectKey() const;
  void ApplyTipTexts();
  void OnFormatChange(IdField field);
  void OnFieldEdited();
  void OnAutoIncrementClicked();
  CLUEdit& Field(IdField field) { return field == IdField::Code ? codeField_ : serialField_; }
  int32_t& FormatOf(IdField field) {
    return field == IdField::Code ? station_.Project().codeFormat : station_.Project().snFormat;
  }
  void MarkSettingsChanged();
  void OnProgramAndLock();
  bool OnCommand(WORD id, WORD code);
  void OnSysCommand(WPARAM wParam, LPARAM lParam);
  void OnLanguageCommand(int index);
  void OnBuzzerCommand(int index);
  void OnInitMenuPopup(HMENU popup);
  void OpenUserGuide();
  void OpenPlatformHelp();
  // Help > Check installation: TesvarCmd doctor's report in a dialog.
  void CheckInstallation();
  void OnSelectPackage();
  void OnClose();
  void OnConflictTimer();
  // Operator mode: false when it is on without an engineer password, and
  // the station must not start.
  [[nodiscard]] bool SetUpOperatorMode();
  core::BenchAccess Access() const { return {operatorConfig_.operatorMode, engineer_.SignedIn()}; }
  // True when the command is locked; the operator has been told why.
  bool LockedForOperator(core::BenchCommand command);
  void EnableBenchControl(int id, bool enable);
  void ApplyBenchLocks();
  // Operator mode programs the project released for the computer: false,
  // with the reason shown, when there is none to load as it was released.
  [[nodiscard]] bool LoadReleasedProject();
  // An engineer's File > Open releases the opened project; an engineer's
  // save keeps the release of the saved one current. Both need an
  // elevated station.
  [[nodiscard]] bool MayRelease();
  void ReleaseCurrentProject();
  void OnEngineerSignIn();
  void OnEngineerSignOut();
  void OnSignOutTimer();
  // [Production] settings changed since the last start go on the audit trail.
  void AuditSettingsSeen();
  // The looked-up text of a key, with its one parameter substituted.
  Text LocalisedText(const Text& key, const Text& parameter) const;
  // Language steps shared by the start and the menu switch.
  void ApplyLanguageIndex();
  void SetItemTextIfChanged(int id, const Text& text);

  int languageIndex_ = 0;
  ToolConfig toolConfig_;
  SettingsDocument document_;
  CLUEdit codeField_;
  CLUEdit serialField_;
  core::ResultPicture resultPicture_ = core::ResultPicture::Normal;
  ResultPictures pictures_;
  bool settingsChanged_ = false;
  bool conflictCheckRunning_ = false;
  Text lastStatusKey_;
  Text lastStatusParameter_;
  HICON icon_ = nullptr;
  HMENU mainMenu_ = nullptr;
  bool menuAttached_ = false;
  core::OperatorConfig operatorConfig_;
  std::optional<ReleasedProject> released_;
  core::EngineerSession engineer_;
  // What the core last asked of the controls; operator mode may keep some off.
  bool controlsEnabled_ = false;
  core::BcryptDigest digest_;
};

}  // namespace tesvar
