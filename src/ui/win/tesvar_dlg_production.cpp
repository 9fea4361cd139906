// The program-and-lock button and the run's messages: each hands over to the
// production core.
#include "actions/action_table.h"
#include "app/tesvar_app.h"
#include "common/private_messages.h"
#include "res/resource.h"
#include "config/win/local_time_text.h"
#include "ui/win/station_message_box.h"
#include "ui/win/tesvar_dlg.h"
#include "common/win/win_text.h"

namespace tesvar {

// The core decides whether a run may start; this method carries out the answer. Preparing the
// writers again is a separate request, obeyed even when no run starts.
void CTesvarDlg::OnProgramAndLock() {
  const core::RunStart start = station_.PressProgram();
  if (start.prepareAgain) OnWriterChanged(0, 0);
  if (!start.start) return;
  // SendMessageW returns only after the window has handled the message, so the begin step is
  // finished before the action thread exists.
  SendMessageW(Hwnd(), msg::UWM_ACTION_BEGIN, 0, 0);
  if (!StartActionThread(kProductionActions, start.download)) {
    // No thread, no end message: finish the run here as a failure.
    SendMessageW(Hwnd(), msg::UWM_ACTION_END, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&station_.ChipData()));
  }
}

// Only OK counts as consent; Cancel or closing the box gives false.
bool CTesvarDlg::ConfirmFirmwareUpdate() {
  return ShowLocalisedMessageBox(Hwnd(), u"IDS_CHECK_UPDATE_FIRMWARE", u"IDS_WARNING", MB_OKCANCEL) == IDOK;
}

bool CTesvarDlg::ConfirmNextFreeSerial(const core::UsedSerial& used) {
  const CTesvarApp& app = TheApp();
  const auto line = [&](const char16_t* key, const Text& value) {
    return FormatWithOneString(app.GetLanguageText(key), value);
  };
  // The headline comes first, then time and computer on one line, then the archive file if there
  // is one. A blank line sets off the next serial number, which is what OK accepts.
  const Text text = line(used.HeadlineKey(), used.serialText) + u"\n" +
                    line(used.TimeKey(), LocalTimeText(used.timeUtc, languageIndex_)) +
                    u" " + line(u"IDS_SERIAL_USED_WHERE", used.computer) +
                    (used.archive.empty() ? Text() : u"\n" + line(u"IDS_SERIAL_USED_ARCHIVE_FILE", used.archive)) +
                    u"\n\n" + line(u"IDS_SERIAL_USED_NEXT", used.nextText);
  return ShowLocalisedTextBox(Hwnd(), text, u"IDS_WARNING", MB_OKCANCEL) == IDOK;
}

void CTesvarDlg::ShowErrorText(const Text& text) { ShowAppMessageBox(Hwnd(), text); }

int32_t CTesvarDlg::OnActionBegin() {
  station_.OnActionBegin();
  return 1;
}

int32_t CTesvarDlg::OnWriterMessage(WPARAM, LPARAM lParam) {
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  // A null pointer reaches the core as an empty text.
  station_.OnWriterMessage(text != nullptr ? wnd::FromW(text) : Text());
  return 0;
}

// The handle is ignored, as the core has its own chip data. A thread that could not start reports
// its failure as result -1.
int32_t CTesvarDlg::OnActionEnd(int32_t result, devices::ChipDataHandle*) {
  return station_.OnActionEnd(result) ? 1 : 0;
}

}  // namespace tesvar
