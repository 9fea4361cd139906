#include "controls/win/package_select_dlg.h"

#include "app/tesvar_app.h"
#include "controls/package_choice.h"
#include "devices/package_names.h"
#include "res/resource.h"
#include "wnd/bitmaps.h"
#include "common/win/win_text.h"

namespace tesvar {

CPackageSelectDlg::CPackageSelectDlg(TextView selectedPackage, const std::vector<Text>& packageList,
                                     const devices::ChipDataHandle& chipData)
    : wnd::CDialog(IDD_PACKAGE_SELECT), selectedPackage_(selectedPackage), packageList_(packageList),
      chipData_(chipData) {}

bool CPackageSelectDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_DESTROY) {
    SetPicture({});  // the control must not outlive the picture it shows
    return false;
  }
  if (msg == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kPackageCombo:
        if (HIWORD(wParam) != CBN_SELCHANGE) return false;
        OnSelectionChanged();
        return true;
      case IDOK:
      case IDCANCEL:  // Escape and the title bar's close
        EndDialog(LOWORD(wParam));
        return true;
      default:
        return false;
    }
  }
  return wnd::CDialog::HandleMessage(msg, wParam, lParam, result);
}

bool CPackageSelectDlg::OnInitDialog() {
  FillPackageCombo();
  return true;  // the dialog manager focuses the first tab stop, OK
}

void CPackageSelectDlg::FillPackageCombo() {
  const HWND combo = Item(kPackageCombo);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const unsigned char* record = devices::HandleRecord(chipData_);
  // Without chip data the dialog stays as its template defines it.
  if (devices::HandleState(chipData_) == 0 || record == nullptr) return;

  std::vector<Text> chipNames;
  for (const std::string& name : devices::SplitPackageNames(devices::RecordPackageText(record))) {
    chipNames.push_back(wnd::FromCodePage(name));
  }
  const PackageOffer offer = OfferPackages(chipNames, packageList_, selectedPackage_);
  for (const Text& item : offer.items) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wnd::W(item)));
  }
  if (offer.selected) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(*offer.selected), 0);

  const HWND picture = Item(kPicture);
  const LONG_PTR style = GetWindowLongPtrW(picture, GWL_STYLE);
  SetWindowLongPtrW(picture, GWL_STYLE, (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_BITMAP | SS_CENTERIMAGE);
  ShowPackagePicture();
  ApplyDialogTexts();
}

void CPackageSelectDlg::ShowPackagePicture() {
  const Text path = PackagePicturePath(TheApp().packagesFolder, selectedPackage_);
  // No file: whatever picture was on show stays.
  if (GetFileAttributesW(wnd::W(path)) == INVALID_FILE_ATTRIBUTES) return;
  const wnd::ScopedGdi<HBITMAP> loaded(wnd::LoadBitmapFile(wnd::W(path)));
  // A file that does not load (or convert) clears the control.
  SetPicture(wnd::ScopedGdi<HBITMAP>(loaded ? wnd::ReplaceWhite(loaded.Get(), GetSysColor(COLOR_3DFACE)) : nullptr));
}

void CPackageSelectDlg::SetPicture(wnd::ScopedGdi<HBITMAP> picture) {
  const auto previous = reinterpret_cast<HBITMAP>(
      SendMessageW(Item(kPicture), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.Get())));
  // Common controls 6 shows its own copy of a bitmap with alpha and hands
  // that copy back here; it is ours to free as well.
  if (previous != nullptr && previous != picture_.Get()) DeleteObject(previous);
  picture_ = std::move(picture);
}

void CPackageSelectDlg::ApplyDialogTexts() {
  const CTesvarApp& app = TheApp();
  SetDlgItemTextW(Hwnd(), IDOK, wnd::W(app.GetLanguageText(u"IDS_OK")));
  SetDlgItemTextW(Hwnd(), kPreviewGroup, wnd::W(app.GetLanguageText(u"IDS_REVIEW")));
  SetWindowTextW(Hwnd(), wnd::W(app.GetLanguageText(u"IDS_SELECT_PACKAGE_TITLE")));
}

void CPackageSelectDlg::OnSelectionChanged() {
  const HWND combo = Item(kPackageCombo);
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return;
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  selectedPackage_ = wnd::FromW(text.c_str());
  ShowPackagePicture();
}

}  // namespace tesvar
