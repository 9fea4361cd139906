/*
 * Reads, writes, lists and deletes the string values of one application's profile in the current
 * user's registry. Each operation builds the section's path anew, opens the key for itself and
 * hands the handle to a scoped owner, so no handle lives on between calls. The reading methods
 * turn failures into an empty or shorter result, while the changing ones report them as false.
 */
#include "app/win/registry_profile_store.h"

#include <vector>

#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {

using wnd::W;

RegistryProfileStore::RegistryProfileStore(Text companyKey, Text applicationName)
    : companyKey_(std::move(companyKey)), applicationName_(std::move(applicationName)) {}

Text RegistryProfileStore::SectionPath(TextView section) const {
  return u"Software\\" + companyKey_ + u"\\" + applicationName_ + u"\\" + Text(section);
}

// A missing key, a missing value, another type and a failed read all give an empty Text, so a
// caller cannot tell them from a stored empty string.
Text RegistryProfileStore::ReadString(TextView section, TextView name) const {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(SectionPath(section)), 0, KEY_READ, &raw) != ERROR_SUCCESS) return Text();
  wnd::ScopedHKey key(raw);
  const Text valueName(name);
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.Get(), W(valueName), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return Text();
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) return Text();
  // Registry strings may be stored without a terminator. Six bytes of "abc" give 6 / 2 + 1 = 4
  // zeroed elements, and got leaves the last one out of the read.
  std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = bytes;
  if (RegQueryValueExW(key.Get(), W(valueName), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) !=
      ERROR_SUCCESS) {
    return Text();
  }
  return wnd::FromW(buf.data());
}

bool RegistryProfileStore::WriteString(TextView section, TextView name, TextView value) {
  HKEY raw = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, W(SectionPath(section)), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &raw, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  wnd::ScopedHKey key(raw);
  const Text valueName(name);
  const Text data(value);
  // The stored size counts the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.Get(), W(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(W(data)), bytes) ==
         ERROR_SUCCESS;
}

std::vector<Text> RegistryProfileStore::ValueNames(TextView section) const {
  std::vector<Text> names;
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(SectionPath(section)), 0, KEY_READ, &raw) != ERROR_SUCCESS) return names;
  wnd::ScopedHKey key(raw);
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  // The reported longest name leaves out the terminator, which the enumeration needs room for.
  std::vector<wchar_t> name(longest + 1, L'\0');
  for (DWORD index = 0;; ++index) {
    // The call overwrites length with the name's own length, so it must be reset for each value.
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    names.push_back(wnd::FromW(name.data(), length));
  }
  return names;
}

bool RegistryProfileStore::DeleteValue(TextView section, TextView name) {
  HKEY raw = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, W(SectionPath(section)), 0, KEY_SET_VALUE, &raw);
  // A value whose key does not exist is already gone, which counts as success.
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  wnd::ScopedHKey key(raw);
  const LSTATUS deleted = RegDeleteValueW(key.Get(), W(Text(name)));
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

}  // namespace tesvar
