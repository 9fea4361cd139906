/*
 * Reads the world file through the Windows profile functions and turns its text into trimmed
 * strings, numbers and lists. WorldFile keeps only the path and asks for the file's content anew
 * on each call. Numbers go through ParseInt, which gives nothing for unusable text, so a caller
 * can tell a bad value from a missing one.
 */
#include "common/world_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

namespace sim {

bool WorldFile::Exists() const {
  DWORD attributes = GetFileAttributesW(path_.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WorldFile::String(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const {
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n = GetPrivateProfileStringW(section, key, fallback, value.data(), static_cast<DWORD>(value.size()),
                                       path_.c_str());
    // A cut value returns the buffer size less one, so 255 from the first 256 characters means try
    // again with 512. Section does the same with less two, as its block ends in two nulls.
    if (n + 1 < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(value.size() * 2);
  }
}

std::optional<int32_t> WorldFile::Int(const wchar_t* section, const wchar_t* key, int32_t fallback) const {
  std::wstring text = Trim(String(section, key));
  // An empty or blank value takes the fallback as well, not just a missing key.
  if (text.empty()) return fallback;
  return ParseInt(text);
}

std::vector<std::pair<std::wstring, std::wstring>> WorldFile::Section(const wchar_t* section) const {
  std::wstring block(4096, L'\0');
  DWORD n;
  for (;;) {
    n = GetPrivateProfileSectionW(section, block.data(), static_cast<DWORD>(block.size()), path_.c_str());
    if (n + 2 < block.size()) break;
    block.resize(block.size() * 2);
  }
  std::vector<std::pair<std::wstring, std::wstring>> lines;
  // The block is a run of null-terminated lines; those without "=" are skipped.
  for (size_t at = 0; at < n;) {
    size_t end = block.find(L'\0', at);
    std::wstring line = block.substr(at, end - at);
    at = end + 1;
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    lines.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return lines;
}

bool WorldFile::Has(const wchar_t* section, const wchar_t* key) const {
  for (const auto& [name, value] : Section(section)) {
    // Ignores case, as the profile functions do when they look up a key.
    if (CompareStringOrdinal(name.c_str(), -1, key, -1, TRUE) == CSTR_EQUAL) return true;
  }
  return false;
}

std::optional<int32_t> ParseInt(const std::wstring& text) {
  std::wstring t = Trim(text);
  if (t.empty()) return std::nullopt;
  errno = 0;
  wchar_t* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16, while "010" is octal and gives 8. Only overflow
  // sets errno, hence the reset before the call.
  long long v = std::wcstoll(t.c_str(), &end, 0);
  if (errno != 0 || *end != L'\0') return std::nullopt;
  // Codes such as 0xFFFFFFFF are written unsigned; they mean the same bits.
  if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return std::nullopt;
  // Values above INT32_MAX wrap to negative ones: 0xFFFFFFFF becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::vector<std::wstring> SplitList(const std::wstring& text) {
  std::vector<std::wstring> items;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(L',', at);
    if (comma == std::wstring::npos) comma = text.size();
    std::wstring item = Trim(text.substr(at, comma - at));
    if (!item.empty()) items.push_back(item);
    at = comma + 1;
  }
  return items;
}

std::wstring Trim(const std::wstring& text) {
  size_t begin = text.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return {};
  size_t end = text.find_last_not_of(L" \t");
  return text.substr(begin, end - begin + 1);
}

std::string ToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. As the length is passed explicitly, the count holds no
  // terminator and fits the string exactly.
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace sim
