#pragma once
// The package selection dialog: the packages that both the chip data and the
// tool configuration know, with a picture of the chosen one.
#include <vector>

#include "common/text.h"
#include "devices/chip_data_abi.h"
#include "wnd/dialog.h"
#include "common/win/scoped.h"

namespace tesvar {

class CPackageSelectDlg final : public wnd::CDialog {
public:
  static constexpr int kPackageCombo = 1020;
  static constexpr int kPicture = 1021;
  static constexpr int kPreviewGroup = 1022;

  // The list and the chip data are the main window's and must outlive the
  // dialog. DoModal ends with IDOK or IDCANCEL.
  CPackageSelectDlg(TextView selectedPackage, const std::vector<Text>& packageList,
                    const devices::ChipDataHandle& chipData);

  // After IDOK: the last package selected, or the incoming one.
  const Text& SelectedPackage() const { return selectedPackage_; }

protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool OnInitDialog() override;

private:
  void FillPackageCombo();
  void ShowPackagePicture();
  void SetPicture(wnd::ScopedGdi<HBITMAP> picture);
  void ApplyDialogTexts();
  void OnSelectionChanged();

  Text selectedPackage_;
  const std::vector<Text>& packageList_;
  const devices::ChipDataHandle& chipData_;
  // The converted picture the control shows; the control does not own it.
  wnd::ScopedGdi<HBITMAP> picture_;
};

}  // namespace tesvar
