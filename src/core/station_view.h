#pragma once
// What the production core shows, and the one question it asks: the window
// implements it with controls and message boxes, the command-line station
// with lines on its output.
#include <cstdint>
#include <vector>

#include "common/text.h"
#include "project/code_serial.h"

namespace tesvar::core {

enum class ResultPicture { Normal, Ok, Fail };

// The serial number in the field was programmed before, for this code.
struct UsedSerial {
  Text serialText;    // as the field shows it
  Text timeUtc;       // when it was programmed
  Text computer;      // where
  Text nextText;      // the next serial number never programmed, in the field's format
  // The attempt never got its outcome (a station stopped while the writer
  // worked, or its record could not be written): the chip may carry it.
  bool outcomeUnknown = false;
  // The archive file its record was moved to; empty while the records hold it.
  Text archive;
  // The question's first line and its time line, as keys.
  const char16_t* HeadlineKey() const {
    return outcomeUnknown ? u"IDS_SERIAL_MAYBE_USED" : archive.empty() ? u"IDS_SERIAL_USED" : u"IDS_SERIAL_USED_ARCHIVED";
  }
  const char16_t* TimeKey() const { return outcomeUnknown ? u"IDS_SERIAL_MAYBE_USED_AT" : u"IDS_SERIAL_USED_AT"; }
};

class StationView {
public:
  virtual ~StationView() = default;

  // Localised texts: a key of the language lookup and its one parameter.
  virtual void ShowMessage(Text key, Text parameter) = 0;
  virtual void ShowStatus(Text key, Text parameter) = 0;
  // A text shown as it is, in a warning box (library error codes).
  virtual void ShowErrorText(const Text& text) = 0;
  // The writer's message line; its text goes through the language lookup too.
  virtual void ShowWriterText(Text key, Text parameter) = 0;
  virtual void ShowResult(ResultPicture picture) = 0;
  virtual void ShowCounters() = 0;

  virtual void EnableControls(bool enable) = 0;
  virtual void EnableProgramButton(bool enable) = 0;

  // The entry fields hold the code and serial number as texts. The core
  // decides what a field may hold and calls SetFieldText only with such a
  // text; false when the view could not show it.
  virtual Text FieldText(IdField field) = 0;
  virtual bool SetFieldText(IdField field, const Text& text) = 0;
  virtual bool AutoIncrementChecked() = 0;
  virtual void ShowAutoIncrement(bool checked) = 0;
  // A change the station made itself that the project file does not hold yet.
  virtual void MarkProjectChanged() = 0;

  virtual void ShowWriters(const std::vector<Text>& items, int selected) = 0;
  // The chip's packages; `selected` is -1 when none is chosen.
  virtual void ShowPackages(const std::vector<Text>& items, int selected) = 0;

  // The firmware needs an update: true to go on with the run.
  virtual bool ConfirmFirmwareUpdate() = 0;
  // True to go on with the next free serial number, false to cancel.
  virtual bool ConfirmNextFreeSerial(const UsedSerial& used) = 0;
};

}  // namespace tesvar::core
