// Package names: the chip-data record's package text (read from a record of
// the real size, with or without its NUL), split into names, and the offer of
// the package selection dialog against the tool configuration's list.
// Input: record text, NUL, package list (one name a line), NUL, the project's
// package.
#include <algorithm>
#include <vector>

#include "controls/package_choice.h"
#include "devices/chip_data_abi.h"
#include "devices/package_names.h"
#include "fuzz_support.h"

namespace tesvar {
namespace {

constexpr std::string_view kSeparators = ", \t\r\n\f\v";

void CheckSplit(std::string_view text, const std::vector<std::string>& names) {
  size_t from = 0;
  for (const std::string& name : names) {
    FUZZ_PROMISE(!name.empty() && name.find_first_of(kSeparators) == std::string::npos);
    // In order, each a whole run between separators.
    const size_t at = text.find(name, from);
    FUZZ_PROMISE(at != std::string_view::npos);
    from = at + name.size();
  }
  std::string joined;
  for (const std::string& name : names) joined += name + ",";
  FUZZ_PROMISE(devices::SplitPackageNames(joined) == names);
  size_t separators = 0;
  for (char c : text) separators += kSeparators.find(c) != std::string_view::npos ? 1 : 0;
  FUZZ_PROMISE(names.size() <= separators + 1);
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  namespace rec = devices::chip_record;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz::SplitBytes(input, '\0');
  const std::string_view written = parts[0].substr(0, rec::kPackageTextSize);

  // The record as the library leaves it: the text, then its NUL unless the
  // text fills the whole field.
  std::vector<unsigned char> record(rec::kMinimumSize, 0xCD);
  std::copy(written.begin(), written.end(), record.begin() + rec::kPackageText);
  if (written.size() < rec::kPackageTextSize) record[rec::kPackageText + written.size()] = 0;
  const std::string_view read = devices::RecordPackageText(record.data());
  FUZZ_PROMISE(read == written);

  const std::vector<std::string> names = devices::SplitPackageNames(read);
  CheckSplit(read, names);

  std::vector<Text> chipNames;
  for (const std::string& name : names) chipNames.push_back(FromLatin1(name));
  std::vector<Text> packageList;
  if (parts.size() > 1) {
    for (std::string_view line : fuzz::SplitBytes(parts[1], '\n')) {
      if (!line.empty()) packageList.push_back(fuzz::DecodeText(line));
    }
  }
  const Text selected = parts.size() > 2 ? fuzz::DecodeText(parts[2]) : Text();

  const PackageOffer offer = OfferPackages(chipNames, packageList, selected);
  FUZZ_PROMISE(offer.items.size() <= chipNames.size());
  std::optional<size_t> lastMatch;
  size_t chipAt = 0;
  for (size_t i = 0; i < offer.items.size(); ++i) {
    // Spelt as the list spells it, for a chip name in the chip's order.
    FUZZ_PROMISE(std::find(packageList.begin(), packageList.end(), offer.items[i]) != packageList.end());
    while (chipAt < chipNames.size() && !EqualsNoCase(chipNames[chipAt], offer.items[i])) ++chipAt;
    FUZZ_PROMISE(chipAt < chipNames.size());
    ++chipAt;
    if (EqualsNoCase(offer.items[i], selected)) lastMatch = i;
  }
  FUZZ_PROMISE(offer.selected == lastMatch);

  for (const Text& item : offer.items) {
    const Text path = PackagePicturePath(u"C:\\Station\\Packages", item);
    FUZZ_PROMISE(path == u"C:\\Station\\Packages\\" + item + u".bmp");
  }
  return 0;
}
