/*
 * Reads single values from INI files through the Windows profile API and tells whether a file can
 * be opened for reading.
 */
#include "ui/win/private_profile_reader.h"

#include <vector>

#include "wnd/win_text.h"

namespace tesvar {

Text PrivateProfileReader::GetString(TextView file, TextView section, TextView key, TextView defaultValue,
                                     size_t capacity) const {
  // With a capacity of 0 the capacity - 1 below would wrap to a huge length.
  if (capacity == 0) return Text();
  std::vector<wchar_t> buf(capacity, L'\0');
  // A view need not end in a null, which the API requires, so each is copied into a text that
  // lives through the call.
  const Text f(file), s(section), k(key), d(defaultValue);
  const DWORD got = GetPrivateProfileStringW(wnd::W(s), wnd::W(k), wnd::W(d), buf.data(),
                                             static_cast<DWORD>(capacity), wnd::W(f));
  // The count leaves out the null, and a value that is too long is cut: a capacity of 8 returns at
  // most 7 characters.
  return wnd::FromW(buf.data(), got < capacity ? got : capacity - 1);
}

bool PrivateProfileReader::FileReadable(TextView file) const {
  const HANDLE handle = CreateFileW(wnd::W(Text(file)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace tesvar
