#include "config/win/local_time_text.h"

#include <windows.h>

#include <cwchar>

#include "common/win/win_text.h"

namespace tesvar {

namespace {
// The locale whose conventions each language's operators read.
constexpr const wchar_t* kLocales[] = {L"en-US", L"zh-CN", L"zh-TW"};

bool ParseUtc(const Text& text, SYSTEMTIME& utc) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  wchar_t t = 0;
  // Six numbers and the separator make seven conversions. Whatever follows the seconds, such as
  // ".141Z", is not looked at.
  if (std::swscanf(wnd::W(text), L"%4u-%2u-%2u%lc%2u:%2u:%2u", &year, &month, &day, &t, &hour, &minute, &second) != 7 ||
      t != L'T') {
    return false;
  }
  utc = SYSTEMTIME{};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = static_cast<WORD>(hour);
  utc.wMinute = static_cast<WORD>(minute);
  utc.wSecond = static_cast<WORD>(second);
  FILETIME checked;
  // The converted value is discarded; the call serves to reject impossible dates such as month 13.
  return SystemTimeToFileTime(&utc, &checked) != FALSE;
}
}  // namespace

Text LocalTimeText(const Text& utcTimestamp, int languageIndex) {
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!ParseUtc(utcTimestamp, utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return utcTimestamp;
  // An index outside the table falls back to en-US.
  const wchar_t* locale = kLocales[languageIndex >= 0 && languageIndex < 3 ? languageIndex : 0];
  wchar_t date[128] = {};
  wchar_t time[64] = {};
  if (GetDateFormatEx(locale, DATE_LONGDATE, &local, nullptr, date, 128, nullptr) == 0 ||
      GetTimeFormatEx(locale, 0, &local, nullptr, time, 64) == 0) {
    return utcTimestamp;
  }
  return wnd::FromW(date) + u" " + wnd::FromW(time);
}

}  // namespace tesvar
