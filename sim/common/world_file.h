#pragma once
// Read access to the world file, an INI file beside the simulated libraries
// that scripts what they answer (see sim/README.md).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class WorldFile {
 public:
  explicit WorldFile(std::wstring path) : path_(std::move(path)) {}

  const std::wstring& Path() const { return path_; }
  bool Exists() const;

  std::wstring String(const wchar_t* section, const wchar_t* key, const wchar_t* fallback = L"") const;
  // Decimal, or hexadecimal with 0x; a missing key gives `fallback`, a value
  // that is not a whole 32-bit number gives nothing.
  std::optional<int32_t> Int(const wchar_t* section, const wchar_t* key, int32_t fallback) const;
  // The key is there, whatever its value (an empty one too).
  bool Has(const wchar_t* section, const wchar_t* key) const;
  // The key=value lines of a section, in file order.
  std::vector<std::pair<std::wstring, std::wstring>> Section(const wchar_t* section) const;

 private:
  std::wstring path_;
};

std::optional<int32_t> ParseInt(const std::wstring& text);
// Splits at commas; pieces are trimmed of spaces and empty pieces dropped.
std::vector<std::wstring> SplitList(const std::wstring& text);
std::wstring Trim(const std::wstring& text);
// ANSI code page, as the station reads the 8-bit texts of the records.
std::string ToAnsi(const std::wstring& text);

}  // namespace sim
