/*
 * Reads properties and sends messages through the session handle that the caller passes in,
 * keeping no state between calls.
 */
#include "msi_session.h"

namespace tesvar::installer {

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return L"";
  std::wstring value(size + 1, L'\0');
  // The length came back without the terminator, but the buffer size must count it: "abc" gives 3,
  // then 4, then 3 again.
  size += 1;
  if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return L"";
  value.resize(size);
  return value;
}

int Tell(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
  PMSIHANDLE record = MsiCreateRecord(1);
  // Text passed as field 1, not as the template, keeps its brackets from being read as property
  // references.
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  return MsiProcessMessage(install, kind, record);
}

}  // namespace tesvar::installer
