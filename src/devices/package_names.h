#pragma once
// The chip's package names as the chip-data record holds them: one 8-bit
// text with commas, blanks or both between the names.
#include <string>
#include <string_view>
#include <vector>

namespace tesvar::devices {

// The names in order, duplicates kept; runs of separators make no empty names.
std::vector<std::string> SplitPackageNames(std::string_view text);

// The package text of a ChipDataRecord, up to its NUL (or the end of the
// field when the library left none).
std::string_view RecordPackageText(const void* record);

}  // namespace tesvar::devices
