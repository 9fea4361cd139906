// Writer and chip-data preparation: after the libraries' initialisation and
// after every change of the attached writers.
#include <cstring>
#include <string>

#include "app/tesvar_app.h"
#include "devices/package_names.h"
#include "devices/win/device_libraries.h"
#include "res/resource.h"
#include "ui/win/tesvar_dlg.h"
#include "wnd/win_text.h"

namespace tesvar {

using wnd::W;
namespace rec = devices::chip_record;
namespace wr = devices::writer_record;

void CTesvarDlg::OnInitBegin() { EnableControls(false); }

void CTesvarDlg::OnInitEnd(LPARAM, WPARAM repeat) {
  if (repeat == 0 && !CreateChipData()) return;
  FillWriterList();
  SelectConversionMode();
  const int32_t kind = devices::WriterKind(writerRecord_);
  const bool servedKind = kind == devices::kWriterKindFirst || kind == devices::kWriterKindFirstAlt ||
                          kind == devices::kWriterKindSecond;
  if (servedKind && !FillPackageList()) {
    ShowMessage(u"IDS_NO_CORRESPOND_PACKAGE_FORMAT", PackageOfWriterKind(kind));
    return;
  }
  downloadNeeded_ = true;
  if (repeat == 0) {
    EnableControls(true);
    std::memcpy(savedWriterIdentity_, writerRecord_.bytes + wr::kIdentity, wr::kIdentitySize);
  }
  const bool connected = devices::WriterConnected(writerRecord_);
  EnableWindow(Item(IDC_PROGRAM_AND_LOCK), connected && !ActionBusy());
  SetFocus(Item(IDC_CODE_FORMAT));
}

const Text& CTesvarDlg::PackageOfWriterKind(int32_t kind) const {
  return kind == devices::kWriterKindSecond ? vesk2Package_ : veskPackage_;
}

void CTesvarDlg::ReleaseChipData() {
  if (devices::HandleState(chipData_) == 1) {
    ChipData().releaseData(devices::RecordDataHandle(devices::HandleRecord(chipData_)), &chipData_);
  }
  if (devices::HandleState(chipData_) != 0) devices::ZeroHandle(chipData_);
}

bool CTesvarDlg::CreateChipData() {
  int32_t preset = -1;
  const int32_t created = ChipData().newFile(&preset, toolConfig_.mcuName.c_str(), &chipData_);
  if (created != 0) {
    ShowMessage(u"Call function(KPX_NewFile) failed!(Error code:%s)", LowerHexText(static_cast<uint32_t>(created)));
    ReleaseChipData();
    return false;
  }
  unsigned char* record = devices::HandleRecord(chipData_);
  if (record == nullptr) {
    ReleaseChipData();
    return false;
  }
  devices::WriteI32(record, rec::kConversionMode, devices::kConversionModeFirstWriter);
  const int32_t converted = ChipData().updateCoverData(devices::RecordDataHandle(record), &chipData_);
  if (converted != 0) {
    ShowMessage(u"Call function(KPX_UpdateCoverData) failed!(Error code:%s)",
                LowerHexText(static_cast<uint32_t>(converted)));
    ReleaseChipData();
    return false;
  }
  return true;
}

void CTesvarDlg::FillWriterList() {
  const HWND list = Item(IDC_WRITER_LIST);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int32_t mask = writerKindMask_;
  ChipData().getSupportWriters(toolConfig_.mcuName.c_str(), &mask);
  ReadWriterList(mask);
  Text matched;
  bool found = false;
  for (const devices::WriterRecord& writer : writerList_) {
    const char* name = reinterpret_cast<const char*>(writer.bytes + wr::kName);
    const char* nameEnd = devices::FixedTextEnd(writer.bytes, wr::kName, wr::kNameSize);
    Text item = wnd::FromCodePage(name, static_cast<size_t>(nameEnd - name)) + u"(";
    for (size_t b = wr::kIdentity + 16; b < wr::kIdentity + wr::kIdentitySize; ++b) {
      item += DecimalText(static_cast<int32_t>(writer.bytes[b]));
    }
    item += u")";
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
    if (std::memcmp(writer.bytes + wr::kIdentity, savedWriterIdentity_, wr::kIdentitySize) == 0) {
      writerRecord_ = writer;
      matched = item;
      found = true;
    }
  }
  if (found) {
    SendMessageW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(W(matched)));
  } else if (!writerList_.empty()) {
    writerRecord_ = writerList_.front();
    SendMessageW(list, CB_SETCURSEL, 0, 0);
  } else {
    writerRecord_ = devices::WriterRecord{};
  }
}

void CTesvarDlg::SelectConversionMode() {
  if (devices::HandleState(chipData_) == 0) return;
  unsigned char* record = devices::HandleRecord(chipData_);
  const int32_t kind = devices::WriterKind(writerRecord_);
  int32_t mode;
  if (kind == devices::kWriterKindSecond) {
    mode = devices::kConversionModeSecondWriter;
  } else if (kind == devices::kWriterKindFirst || kind == devices::kWriterKindFirstAlt) {
    mode = devices::kConversionModeFirstWriter;
  } else {
    return;
  }
  devices::WriteI32(record, rec::kConversionMode, mode);
  ChipData().updateCoverData(devices::RecordDataHandle(record), &chipData_);
}

bool CTesvarDlg::FillPackageList() {
  const HWND list = Item(IDC_PACKAGE_LIST);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  if (devices::HandleState(chipData_) == 0) return false;
  for (const std::string& name : devices::SplitPackageNames(devices::RecordPackageText(devices::HandleRecord(chipData_)))) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(wnd::FromCodePage(name))));
  }
  const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  if (count <= 0) return false;
  const Text& wanted = PackageOfWriterKind(devices::WriterKind(writerRecord_));
  if (wanted.empty()) return false;
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::wstring item(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (StartsWithNoCase(wnd::FromW(item.c_str()), wanted)) {
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return true;
    }
  }
  return false;
}

}  // namespace tesvar
