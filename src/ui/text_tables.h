#pragma once
// Which key labels which control and menu item of the main window.
#include <array>
#include <cstdint>
#include <vector>

#include "common/text.h"

namespace tesvar {

struct ControlTextKey {
  int controlId;
  const char16_t* key;
};

inline constexpr std::array<ControlTextKey, 10> kControlTextKeys = {{
    {1001, u"IDS_STATIC_SETTING_TITLE"},
    {1002, u"IDS_STATIC_CODE"},
    {1003, u"IDS_STATIC_SN"},
    {1008, u"IDS_AUTO_INC"},
    {1009, u"IDS_STATIC_COUNT_TITLE"},
    {1010, u"IDS_STATIC_SUCCESS"},
    {1011, u"IDS_STATIC_FAILED"},
    {1012, u"IDS_STATIC_TOTAL_COUNT"},
    {1013, u"IDS_RESET"},
    {1000, u"IDS_EXECUTE_ACTION"},
}};

// A menu item addressed by its positions from the menu bar down.
struct MenuTextKey {
  std::vector<int> path;
  const char16_t* key;
};

// The save keys carry a trailing blank: the lookup ignores it for the entry,
// and without an entry the item shows the key without it.
const std::vector<MenuTextKey>& MenuTextKeys();

// "IDS_TITLE" text, then "-" and the file name with "*" when changed; the
// default project (no current file) shows the title text alone.
Text ComposeWindowTitle(TextView titleText, TextView currentFile, bool settingsChanged);

}  // namespace tesvar
