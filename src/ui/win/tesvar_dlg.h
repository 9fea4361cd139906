#pragma once
// The station's one window.
#include "actions/win/base_sub_dlg.h"
#include "controls/win/lu_edit.h"
#include "project/code_serial.h"
#include "project/settings_document.h"
#include "ui/tool_config.h"
#include "wnd/scoped.h"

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
  // The only way the station writes a code or serial-number text: refused
  // (false) when the field's mask is active and the text does not fit it.
  bool SetFieldText(IdField field, TextView text);
  void NormaliseCodeAndSerial(bool code, bool serial);
  void EnableControls(bool enable) override;
  void OnInitBegin() override;
  int32_t OnActionBegin() override;
  int32_t OnActionEnd(int32_t result, devices::ChipDataHandle* handle) override;
  int32_t OnWriterMessage(WPARAM wParam, LPARAM lParam) override;
  void OnInitEnd(LPARAM lParam, WPARAM repeat) override;
  void ShowMessage(Text key, Text parameter) override;
  void ShowStatus(Text key, Text parameter) override;
  void ShowWriterText(Text key, Text parameter);

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool OnInitDialog() override;

  void OnInitThreadDone() override;

private:
  bool InitStation();
  bool LoadToolConfig();
  [[nodiscard]] bool SetUpControls();
  // Project files.
  [[nodiscard]] bool LoadProject(const Text& path);
  void ApplyProjectToWindow();
  // False means stop: the operator cancelled, the caller abandons its action.
  bool SaveProject(bool prompt);
  [[nodiscard]] bool StartupLoadProject();
  void OnOpenProject();
  void OnSaveProjectAs();
  Text ProjectKey() const;
  void ApplyTipTexts();
  void OnFormatChange(IdField field);
  void OnFieldEdited();
  void OnAutoIncrementClicked();
  CLUEdit& Field(IdField field) { return field == IdField::Code ? codeField_ : serialField_; }
  int32_t& FormatOf(IdField field) { return field == IdField::Code ? codeFormat_ : snFormat_; }
  void MarkSettingsChanged();
  // Writer and chip-data preparation steps.
  bool CreateChipData();
  void ReleaseChipData();
  void FillWriterList();
  void SelectConversionMode();
  bool FillPackageList();
  const Text& PackageOfWriterKind(int32_t kind) const;
  // Production cycle and its preparation before each run.
  void OnProgramAndLock();
  bool SettingsChangedSinceDownload() const;
  bool PrepareRun();
  bool CheckFirmwareState(int32_t kind);
  bool ConfirmFirmwareResult(int32_t result);
  void PatchIdentification();
  void ShowTranslatedWriterMessage();
  bool OnCommand(WORD id, WORD code);
  void OnSysCommand(WPARAM wParam, LPARAM lParam);
  void OnLanguageCommand(int index);
  void OnInitMenuPopup(HMENU popup);
  void OpenUserGuide();
  void OnSelectPackage();
  void OnClose();
  void OnConflictTimer();
  // The looked-up text of a key, with its one parameter substituted.
  Text LocalisedText(const Text& key, const Text& parameter) const;
  // Language steps shared by the start and the menu switch.
  void ApplyLanguageIndex();

  int languageIndex_ = 0;
  ToolConfig toolConfig_;
  Text veskPackage_;
  Text vesk2Package_;
  int32_t buzzerIndex_ = 0;
  bool autoIncrement_ = false;
  int32_t codeFormat_ = 0;
  int32_t snFormat_ = 0;
  SettingsDocument document_;
  Text codeText_;
  Text serialText_;
  CLUEdit codeField_;
  CLUEdit serialField_;
  int32_t resultState_ = -1;
  bool downloadNeeded_ = false;
  // Close asked for while the initialisation thread could still send.
  bool closeAfterInit_ = false;
  wnd::ScopedGdiObject picture_;
  bool settingsChanged_ = false;
  Text lastStatusKey_;
  Text lastCode_;
  Text lastSerial_;
  bool lastAutoIncrement_ = false;
  Text lastWriterMessage_;
  HICON icon_ = nullptr;
  HMENU mainMenu_ = nullptr;
};

}  // namespace tesvar
