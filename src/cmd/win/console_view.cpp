/*
 * Turns the core's callbacks into text lines and remembered state. Key and parameter pairs pass
 * through Localised before they are written or stored, and a confirmation that ends in no also
 * sets a refusal flag, which the caller can read afterwards. Success and failure counts are passed
 * on to the application object.
 */
#include "cmd/win/console_view.h"

#include "app/tesvar_app.h"
#include "cmd/win/console_output.h"
#include "config/languages.h"
#include "config/win/local_time_text.h"

namespace tesvar::cmd {

namespace {
Text Localised(const Text& key, const Text& parameter) {
  const Text text = TheApp().GetLanguageText(key);
  return parameter.empty() ? text : FormatWithOneString(text, parameter);
}
}  // namespace

void ConsoleView::ShowMessage(Text key, Text parameter) {
  WriteErrLine(Localised(key, parameter));
  lastMessageKey_ = std::move(key);
}

void ConsoleView::ShowErrorText(const Text& text) { WriteErrLine(text); }

void ConsoleView::ShowWriterText(Text key, Text parameter) { writerText_ = Localised(key, parameter); }

bool ConsoleView::SetFieldText(IdField field, const Text& text) {
  (field == IdField::Code ? code_ : serial_) = text;
  return true;
}

bool ConsoleView::ConfirmFirmwareUpdate() {
  if (firmwareUpdateAllowed_) return true;
  if (askFirmware_) {
    // A yes is kept in the flag tested first, so the asker is not called again; a no is asked
    // afresh at the next call.
    firmwareUpdateAllowed_ = askFirmware_();
    firmwareRefused_ = !firmwareUpdateAllowed_;
    return firmwareUpdateAllowed_;
  }
  firmwareRefused_ = true;
  WriteErrLine(Localised(u"IDS_CHECK_UPDATE_FIRMWARE", Text()));
  return false;
}

bool ConsoleView::ConfirmNextFreeSerial(const core::UsedSerial& used) {
  const int language = LanguageIndexOf(TheApp().CurrentLanguage(), 0);
  // Written before the choice below, so a used serial that is skipped is still reported.
  WriteErrLine(Localised(used.HeadlineKey(), used.serialText) + u" " +
               Localised(used.TimeKey(), LocalTimeText(used.timeUtc, language)) +
               u" " + Localised(u"IDS_SERIAL_USED_WHERE", used.computer) +
               (used.archive.empty() ? Text() : u" " + Localised(u"IDS_SERIAL_USED_ARCHIVE_FILE", used.archive)));
  if (skipUsedSerials_) return true;
  usedSerialRefused_ = true;
  return false;
}

void ConsoleView::CountSuccess() { TheApp().CountSuccess(); }

void ConsoleView::CountFailure() { TheApp().CountFailure(); }

bool ConsoleView::TakeProjectChanged() {
  const bool changed = projectChanged_;
  projectChanged_ = false;
  return changed;
}

}  // namespace tesvar::cmd
