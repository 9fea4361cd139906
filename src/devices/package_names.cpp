/*
 * Finds the package text inside a chip-data record and cuts such a text into separate names.
 */
#include "devices/package_names.h"

#include "devices/chip_data_abi.h"

namespace tesvar::devices {

namespace {
// A comma counts as a blank; the rest is C white space.
constexpr std::string_view kSeparators = ", \t\r\n\f\v";
}  // namespace

std::vector<std::string> SplitPackageNames(std::string_view text) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (true) {
    const size_t start = text.find_first_not_of(kSeparators, pos);
    if (start == std::string_view::npos) break;
    const size_t end = text.find_first_of(kSeparators, start);
    // For ", A,, B" the first name runs from 2 to 3, the next search skips to 6, and B, with no
    // separator after it, takes the rest and ends the loop.
    names.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return names;
}

// The view points into the record itself, so it must not outlive the record or a change to it.
std::string_view RecordPackageText(const void* record) {
  const char* text = reinterpret_cast<const char*>(BytesAt(record, chip_record::kPackageText));
  return std::string_view(text, static_cast<size_t>(
                                    FixedTextEnd(record, chip_record::kPackageText, chip_record::kPackageTextSize) - text));
}

}  // namespace tesvar::devices
