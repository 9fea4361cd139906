/*
 * Holds the table that ties menu positions to text keys, and builds the main window's title from a
 * text, a file path and a changed flag.
 */
#include "ui/text_tables.h"

namespace tesvar {

const std::vector<MenuTextKey>& MenuTextKeys() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Positions count from 0: {2, 1, 0} is the first entry in the submenu of the third menu's
  // second item.
  static const std::vector<MenuTextKey> keys = {
      {{0}, u"IDS_FILE"},
      {{0, 0}, u"IDS_OPEN_FILE"},
      {{0, 1}, u"IDS_SAVE_FILE "},
      {{0, 2}, u"IDS_SAVEAS_FILE "},
      {{0, 3}, u"IDS_EXPORT_RECORDS"},
      {{1}, u"IDS_LANGUAGE"},
      {{1, 0}, u"English"},
      {{1, 1}, u"Simplified Chinese"},
      {{1, 2}, u"Traditional Chinese"},
      {{2}, u"IDS_SETTING"},
      {{2, 0}, u"IDS_SELECT_PACKAGE"},
      {{2, 1}, u"IDS_BUZZER"},
      {{2, 1, 0}, u"Great volume"},
      {{2, 1, 1}, u"Little volume"},
      {{2, 1, 2}, u"Mute"},
      {{2, 1, 3}, u"Alert"},
      {{2, 2}, u"IDS_ENGINEER_SIGN_IN"},
      {{2, 3}, u"IDS_ENGINEER_SIGN_OUT"},
      {{3}, u"IDS_ILLUSTRATION"},
      {{3, 0}, u"IDS_MANUAL"},
      {{3, 1}, u"IDS_ABOUT"},
      {{3, 2}, u"IDS_CHECK_INSTALLATION"},
  };
  return keys;
}

Text ComposeWindowTitle(TextView titleText, TextView currentFile, bool settingsChanged) {
  Text title(titleText);
  if (currentFile.empty()) return title;
  // Only a backslash ends the folder part: "C:\a\b.ini" with the title "T" and unsaved changes
  // gives "T-b.ini*", and a path without one is shown whole.
  const size_t slash = currentFile.rfind(u'\\');
  const TextView name = slash == TextView::npos ? currentFile : currentFile.substr(slash + 1);
  title += u"-";
  title += name;
  if (settingsChanged) title += u"*";
  return title;
}

}  // namespace tesvar
