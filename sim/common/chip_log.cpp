/*
 * Builds, writes and reads back the lines of the chip log. A LogLine starts with time and type and
 * escapes each value as it is added; AppendLogLine puts its text into the file, and ParseLogLine
 * undoes the escaping. Keys are written as given, so they must hold no space and no "=", or the
 * line would split in the wrong place.
 */
#include "common/chip_log.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwctype>

namespace sim {

namespace {

std::string LocalTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

LogLine::LogLine(std::string_view type) {
  text_ = "time=" + LocalTimeText();
  Add("type", type);
}

LogLine& LogLine::Add(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += EscapeLogValue(value);
  return *this;
}

LogLine& LogLine::Add(std::string_view key, long long value) { return Add(key, std::to_string(value)); }

// `digits` is a minimum width filled with zeros: 0x1F with 4 digits gives 0x001f. The buffer has
// room for up to 21 digits.
LogLine& LogLine::AddHex(std::string_view key, unsigned long long value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, value);
  return Add(key, text);
}

bool AppendLogLine(const std::wstring& path, const LogLine& line) {
  // An appending write is one atomic step on Windows, but not under Wine,
  // which finds the end and writes in two: appends of several processes
  // take turns on a mutex named for the file.
  uint64_t hash = 1469598103934665603ull;
  // Folding the case gives spellings of a path that differ only in case the same mutex. Two paths
  // that happen to share a hash merely wait for each other.
  for (const wchar_t c : path) hash = (hash ^ static_cast<uint64_t>(towupper(c))) * 1099511628211ull;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\TesvarSimChipLog.%016llX", static_cast<unsigned long long>(hash));
  const HANDLE turn = CreateMutexW(nullptr, FALSE, name);
  // The wait also ends when the mutex was abandoned, so a process that dies during its turn does
  // not block the others.
  if (turn != nullptr) WaitForSingleObject(turn, INFINITE);
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    std::string text = line.Text() + "\r\n";
    DWORD written = 0;
    ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
  }
  if (turn != nullptr) {
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
  return ok;
}

std::string EscapeLogValue(std::string_view raw) {
  std::string out;
  // The bytes must be unsigned: a negative char would print as eight hex digits and be cut to the
  // wrong code. "a b%" becomes "a%20b%25".
  for (unsigned char c : raw) {
    if (c > ' ' && c <= '~' && c != '%') {
      out += static_cast<char>(c);
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    }
  }
  return out;
}

std::string UnescapeLogValue(std::string_view escaped) {
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    // A "%" without two hex digits after it is kept as plain text, so "5%" stays "5%".
    if (escaped[i] == '%' && i + 2 < escaped.size() && HexDigit(escaped[i + 1]) >= 0 && HexDigit(escaped[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(escaped[i + 1]) * 16 + HexDigit(escaped[i + 2]));
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::map<std::string, std::string> ParseLogLine(std::string_view line) {
  std::map<std::string, std::string> fields;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  while (!line.empty()) {
    size_t space = line.find(' ');
    std::string_view field = line.substr(0, space);
    size_t eq = field.find('=');
    if (eq != std::string_view::npos) {
      // Only the first "=" separates, since escaping leaves that sign in values: "k=a=b" gives k
      // the value "a=b". A repeated key keeps its last value.
      fields[std::string(field.substr(0, eq))] = UnescapeLogValue(field.substr(eq + 1));
    }
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

}  // namespace sim
