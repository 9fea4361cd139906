#pragma once
// The named event behind a trigger of the world file's [Events]: the writer
// library waits on it, a test sets it. Header only, so that a test program
// derives the same name without linking the simulator.
#include <windows.h>

#include <cstdint>
#include <string>

namespace sim {

// Letters, digits, '_', '-' and '.': a name that is safe in an object name.
inline bool ValidTriggerName(const std::wstring& name) {
  if (name.empty() || name.size() > 64) return false;
  for (wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!plain && c != L'_' && c != L'-' && c != L'.') return false;
  }
  return true;
}

// One spelling of a folder whatever spelling the caller had (relative, short
// names, forward slashes, case, a trailing separator), as the library's own
// module path and a test's station folder may differ in those.
inline std::wstring CanonicalFolder(const std::wstring& folder) {
  std::wstring full = folder;
  DWORD need = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  std::wstring buffer(need, L'\0');
  DWORD got = need > 0 ? GetFullPathNameW(folder.c_str(), need, buffer.data(), nullptr) : 0;
  if (got > 0 && got < need) full = buffer.substr(0, got);
  need = GetLongPathNameW(full.c_str(), nullptr, 0);
  buffer.assign(need, L'\0');
  got = need > 0 ? GetLongPathNameW(full.c_str(), buffer.data(), need) : 0;
  if (got > 0 && got < need) full = buffer.substr(0, got);
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  return full;
}

// A manual-reset event per folder and trigger: benches in different folders
// never see each other's triggers. The folder is hashed, as an object name
// holds no backslash and at most MAX_PATH characters.
inline std::wstring TriggerEventName(const std::wstring& folder, const std::wstring& trigger) {
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : CanonicalFolder(folder)) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring hex;
  for (int shift = 60; shift >= 0; shift -= 4) hex += digits[(hash >> shift) & 15];
  return L"TesvarSimTrigger." + hex + L"." + trigger;
}

}  // namespace sim
