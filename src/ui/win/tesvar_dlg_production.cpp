// The production cycle behind the program-and-lock button, and the
// preparation of the chip data before each run.
#include <array>
#include <cstring>

#include "actions/action_table.h"
#include "actions/run_preparation.h"
#include "common/private_messages.h"
#include "app/tesvar_app.h"
#include "devices/win/device_libraries.h"
#include "res/resource.h"
#include "ui/languages.h"
#include "ui/win/station_message_box.h"
#include "ui/win/tesvar_dlg.h"
#include "wnd/win_text.h"

namespace tesvar {

using wnd::W;
namespace rec = devices::chip_record;
namespace wr = devices::writer_record;

namespace {
constexpr int32_t kMessageCapacity = 1000;

// Library error codes are shown in lower-case hexadecimal, without the
// language lookup.
void ShowErrorCode(HWND owner, TextView format, int32_t code) {
  ShowAppMessageBox(owner, ReplaceAll(format, u"%0x", LowerHexText(static_cast<uint32_t>(code))));
}
}  // namespace

void CTesvarDlg::OnProgramAndLock() {
  if (ActionBusy()) return;  // a click queued before the controls went off
  std::memcpy(savedWriterIdentity_, writerRecord_.bytes + wr::kIdentity, wr::kIdentitySize);
  if (!devices::WriterConnected(writerRecord_)) {
    ShowStatus(u"IDS_NO_CONNECT_TO_WRITER", Text());
    EnableWindow(Item(IDC_PROGRAM_AND_LOCK), FALSE);
    return;
  }
  resultState_ = -1;
  ShowResultPicture();
  if (!PrepareRun()) return;
  SendMessageW(Hwnd(), msg::UWM_ACTION_BEGIN, 0, 0);
  if (!StartActionThread(kProductionActions, SettingsChangedSinceDownload())) {
    // No thread, no end message: finish the run here as a failure.
    SendMessageW(Hwnd(), msg::UWM_ACTION_END, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&chipData_));
  }
}

bool CTesvarDlg::SettingsChangedSinceDownload() const {
  if (!EqualsNoCase(wnd::ItemText(Hwnd(), IDC_EDIT_CODE), lastCode_)) return true;
  if (!EqualsNoCase(wnd::ItemText(Hwnd(), IDC_EDIT_SN), lastSerial_)) return true;
  if ((IsDlgButtonChecked(Hwnd(), IDC_AUTO_INC) == BST_CHECKED) != lastAutoIncrement_) return true;
  return downloadNeeded_;
}

bool CTesvarDlg::PrepareRun() {
  if (devices::HandleState(chipData_) == 0) return false;
  unsigned char* record = devices::HandleRecord(chipData_);
  const int32_t mode = devices::ReadI32(record, rec::kConversionMode);
  if (mode == devices::kConversionModeFirstWriter) {
    if (!CheckFirmwareState(devices::kWriterKindFirst)) return false;
  } else if (mode == devices::kConversionModeSecondWriter) {
    if (!CheckFirmwareState(devices::kWriterKindSecond)) return false;
  } else {
    return false;
  }
  PatchIdentification();
  const int32_t converted = ChipData().updateCoverData(devices::RecordDataHandle(record), &chipData_);
  if (converted != 0) {
    ShowErrorCode(Hwnd(), u"UpdateCovertData failed!(Error code:%0x)", converted);
    return false;
  }
  return true;
}

bool CTesvarDlg::CheckFirmwareState(int32_t kind) {
  unsigned char* record = devices::HandleRecord(chipData_);
  unsigned char* block = devices::RecordFirmwareBlock(record);
  if (block == nullptr) return false;
  const int32_t mode = kind == devices::kWriterKindSecond ? devices::kConversionModeSecondWriter
                                                          : devices::kConversionModeFirstWriter;
  const Text& package = PackageOfWriterKind(kind);
  if (!FillFirmwareBlock(block, mode, wnd::ToCodePage(package), static_cast<uint8_t>(buzzerIndex_))) {
    ShowMessage(u"IDS_NO_CORRESPOND_PACKAGE_FORMAT", package);
    return false;
  }
  const int32_t result = Writer().updateFirmware(&writerRecord_, kind, &chipData_);
  if (result != 0 && !ConfirmFirmwareResult(result)) return false;
  SetFirmwareCheckFlag(block, 0);
  return true;
}

bool CTesvarDlg::ConfirmFirmwareResult(int32_t result) {
  if (result == devices::kFirmwareAskOperator) {
    return ShowLocalisedMessageBox(Hwnd(), u"IDS_CHECK_UPDATE_FIRMWARE", u"IDS_WARNING", MB_OKCANCEL) == IDOK;
  }
  ShowErrorCode(Hwnd(), u"Check Firmware state failed!(Error code:%0x)", result);
  return false;
}

void CTesvarDlg::PatchIdentification() {
  unsigned char* record = devices::HandleRecord(chipData_);
  const uint64_t code = ParseFieldValue(wnd::ItemText(Hwnd(), IDC_EDIT_CODE), codeFormat_);
  const uint64_t serial = ParseFieldValue(wnd::ItemText(Hwnd(), IDC_EDIT_SN), snFormat_);
  PatchVoiceSetting(record);
  PatchIdentificationEntries(record, code, serial, autoIncrement_);
}

int32_t CTesvarDlg::OnActionBegin() {
  ShowStatus(u"Executing...", Text());
  ShowWriterText(Text(), Text());
  return 1;
}

int32_t CTesvarDlg::OnWriterMessage(WPARAM, LPARAM lParam) {
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  lastWriterMessage_ = text != nullptr ? wnd::FromW(text) : Text();
  return 0;
}

void CTesvarDlg::ShowTranslatedWriterMessage() {
  std::array<char16_t, kMessageCapacity> buffer{};
  const Text language = LanguageName(languageIndex_);
  Writer().getMessage(lastWriterMessage_.c_str(), language.c_str(), buffer.data(), kMessageCapacity);
  buffer.back() = 0;  // whatever the library wrote, the text ends inside the buffer
  ShowWriterText(Text(buffer.data()), Text());
}

int32_t CTesvarDlg::OnActionEnd(int32_t result, devices::ChipDataHandle*) {
  CTesvarApp& app = TheApp();
  if (result != 0) {
    resultState_ = 0;
    ShowResultPicture();
    app.CountFailure();
    UpdateCounters();
    ShowStatus(u"Execute Failed", Text());
    ShowTranslatedWriterMessage();
    return 0;
  }
  const Text serial = wnd::ItemText(Hwnd(), IDC_EDIT_SN);
  SetFieldText(IdField::Serial, SerialTextAfterSuccess(serial, snFormat_, autoIncrement_));
  if (autoIncrement_) MarkSettingsChanged();
  app.CountSuccess();
  UpdateCounters();
  resultState_ = 1;
  ShowResultPicture();
  downloadNeeded_ = false;
  ShowStatus(u"Execute Success", Text());
  lastWriterMessage_.clear();
  lastCode_ = wnd::ItemText(Hwnd(), IDC_EDIT_CODE);
  lastSerial_ = wnd::ItemText(Hwnd(), IDC_EDIT_SN);
  lastAutoIncrement_ = IsDlgButtonChecked(Hwnd(), IDC_AUTO_INC) == BST_CHECKED;
  return 1;
}

}  // namespace tesvar
