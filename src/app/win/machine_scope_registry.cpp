#include "app/win/machine_scope_registry.h"

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {

using wnd::W;

namespace {

constexpr REGSAM kView = KEY_WOW64_64KEY;
constexpr wchar_t kPasswordValue[] = L"EngineerPassword";
constexpr wchar_t kReleasedValue[] = L"ReleasedProject";
constexpr wchar_t kFingerprintValue[] = L"ReleasedFingerprint";
// A hash line is short; anything larger was not written by the station.
constexpr DWORD kMostPasswordBytes = 4096;
// The newest failures are enough to know the wait; more is a user's flood.
constexpr DWORD kMostFailuresRead = 1024;

const wchar_t* ValueName(MachineValue which) {
  switch (which) {
    case MachineValue::OperatorMode:
      return L"OperatorMode";
    case MachineValue::Records:
      return L"Records";
    case MachineValue::Database:
      return L"Database";
  }
  return L"";
}

enum class Read { Missing, Value, Unreadable };

Read ReadText(HKEY key, const wchar_t* name, Text& text, DWORD most = 1u << 20) {
  DWORD type = 0;
  DWORD bytes = 0;
  const LSTATUS sized = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  if (sized == ERROR_FILE_NOT_FOUND) return Read::Missing;
  if (sized != ERROR_SUCCESS || type != REG_SZ || bytes > most) return Read::Unreadable;
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = bytes;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return Read::Unreadable;
  }
  text = wnd::FromW(buffer.data());
  return Read::Value;
}

bool OpenForReading(const wchar_t* path, wnd::ScopedHKey& key) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | kView, &raw) != ERROR_SUCCESS) return false;
  key = wnd::ScopedHKey(raw);
  return true;
}

// Created or opened for writing, its rights set on the handle itself.
bool OpenForWriting(const wchar_t* path, const wchar_t* rights, wnd::ScopedHKey& key) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rights, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HKEY raw = nullptr;
  bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | kView, &attributes, &raw, nullptr) == ERROR_SUCCESS;
  if (ok) {
    key = wnd::ScopedHKey(raw);
    ok = RegSetKeySecurity(raw, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor) ==
         ERROR_SUCCESS;
  }
  LocalFree(descriptor);
  return ok;
}

bool WriteText(const wchar_t* name, TextView value) {
  wnd::ScopedHKey key;
  if (!OpenForWriting(kMachineScopeKey, kMachineScopeRights, key)) return false;
  // The failures' key is made with the rest, so that any front end can
  // count a wrong password from the first one on.
  wnd::ScopedHKey failures;
  if (!OpenForWriting(kSignInFailuresKey, kSignInFailuresRights, failures)) return false;
  if (value.empty()) {
    const LSTATUS deleted = RegDeleteValueW(key.Get(), name);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
  }
  const Text data(value);
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(W(data)), bytes) == ERROR_SUCCESS;
}

}  // namespace

MachineValues RegistryMachineScope::Values() const {
  MachineValues values;
  wnd::ScopedHKey key;
  if (!OpenForReading(kMachineScopeKey, key)) return values;
  Text text;
  if (ReadText(key.Get(), ValueName(MachineValue::OperatorMode), text) == Read::Value) {
    values.operatorMode = OnOffValue(text);
  }
  if (ReadText(key.Get(), ValueName(MachineValue::Records), text) == Read::Value) values.records = OnOffValue(text);
  if (ReadText(key.Get(), ValueName(MachineValue::Database), text) == Read::Value) values.database = text;
  ReleasedProject released;
  if (ReadText(key.Get(), kReleasedValue, released.path) == Read::Value && !released.path.empty()) {
    (void)ReadText(key.Get(), kFingerprintValue, released.fingerprint);
    values.released = std::move(released);
  }
  return values;
}

StoredPassword RegistryMachineScope::ReadPassword(PasswordHash& hash) const {
  HKEY raw = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMachineScopeKey, 0, KEY_READ | kView, &raw);
  if (opened == ERROR_FILE_NOT_FOUND) return StoredPassword::None;
  if (opened != ERROR_SUCCESS) return StoredPassword::Damaged;
  const wnd::ScopedHKey key(raw);
  Text text;
  switch (ReadText(key.Get(), kPasswordValue, text, kMostPasswordBytes)) {
    case Read::Missing:
      return StoredPassword::None;
    case Read::Unreadable:
      return StoredPassword::Damaged;
    case Read::Value:
      break;
  }
  std::optional<PasswordHash> parsed = ParsePasswordHash(ToLatin1Lossy(text));
  if (!parsed) return StoredPassword::Damaged;
  hash = std::move(*parsed);
  return StoredPassword::Set;
}

bool RegistryMachineScope::Elevated() const {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != FALSE;
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

bool RegistryMachineScope::WritePassword(const PasswordHash& hash) {
  std::string line = FormatPasswordHash(hash);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return WriteText(kPasswordValue, FromLatin1(line));
}

bool RegistryMachineScope::WriteReleased(const ReleasedProject& project) {
  return WriteText(kFingerprintValue, project.fingerprint) && WriteText(kReleasedValue, project.path);
}

bool RegistryMachineScope::WriteValue(MachineValue which, TextView value) { return WriteText(ValueName(which), value); }

std::vector<uint64_t> RegistryMachineScope::SignInFailures() const {
  std::vector<uint64_t> failures;
  wnd::ScopedHKey key;
  if (!OpenForReading(kSignInFailuresKey, key)) return failures;
  DWORD count = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return failures;
  }
  // The names sort by time: the newest are at the end.
  for (DWORD i = count > kMostFailuresRead ? count - kMostFailuresRead : 0; i < count; ++i) {
    wchar_t name[64] = {};
    DWORD length = 64;
    if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    unsigned long long at = 0;
    if (length >= 16 && swscanf(name, L"%16llx", &at) == 1) failures.push_back(at);
  }
  return failures;
}

void RegistryMachineScope::AddSignInFailure(uint64_t utcMs) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSignInFailuresKey, 0, KEY_CREATE_SUB_KEY | kView, &raw) != ERROR_SUCCESS) {
    return;
  }
  const wnd::ScopedHKey key(raw);
  static LONG made = 0;
  wchar_t name[64] = {};
  swprintf(name, 64, L"%016llx-%08lx-%04lx", static_cast<unsigned long long>(utcMs), GetCurrentProcessId(),
           static_cast<unsigned long>(InterlockedIncrement(&made)) & 0xFFFF);
  HKEY added = nullptr;
  if (RegCreateKeyExW(key.Get(), name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | kView, nullptr, &added,
                      nullptr) == ERROR_SUCCESS) {
    RegCloseKey(added);
  }
}

void RegistryMachineScope::ForgetSignInFailures() {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSignInFailuresKey, 0, KEY_ALL_ACCESS | kView, &raw) != ERROR_SUCCESS) return;
  const wnd::ScopedHKey key(raw);
  RegDeleteTreeW(key.Get(), nullptr);
}

uint64_t UtcNowMs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100 ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
  return ticks / 10000 - 11644473600000ull;
}

}  // namespace tesvar
