#pragma once
// The station's one window.
#include "actions/win/base_sub_dlg.h"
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

  void ShowMessage(Text key, Text parameter) override;
  void ShowStatus(Text key, Text parameter) override;
  void ShowWriterText(Text key, Text parameter);

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool OnInitDialog() override;

private:
  bool InitStation();
  bool OnCommand(WORD id, WORD code);
  void OnSysCommand(WPARAM wParam, LPARAM lParam);
  void OnLanguageCommand(int index);
  void OnInitMenuPopup(HMENU popup);
  void OnClose();
  void OnConflictTimer();
  // The looked-up text of a key, with its one parameter substituted.
  Text LocalisedText(const Text& key, const Text& parameter) const;
  // Language steps shared by the start and the menu switch.
  void ApplyLanguageIndex();

  int languageIndex_ = 0;
  int buzzerIndex_ = 0;
  bool settingsChanged_ = false;
  Text lastStatusKey_;
  Text lastWriterMessage_;
  HICON icon_ = nullptr;
  HMENU mainMenu_ = nullptr;
};

}  // namespace tesvar
