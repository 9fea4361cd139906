#pragma once
// What the package selection dialog offers: the chip's package names that the
// tool configuration's package list also knows.
#include <cstddef>
#include <optional>
#include <vector>

#include "common/text.h"

namespace tesvar {

struct PackageOffer {
  std::vector<Text> items;         // in the package list's spelling
  std::optional<size_t> selected;  // the item to select, if any
};

// Walks the chip's names in order; a name without a package-list entry is
// skipped, a name the chip holds twice is offered twice. Names match without
// regard to case; the last offered item equal to `selectedPackage` is the
// one selected, as each matching item is selected when it is appended.
PackageOffer OfferPackages(const std::vector<Text>& chipNames, const std::vector<Text>& packageList,
                           TextView selectedPackage);

// "<folder>\<package>.bmp".
Text PackagePicturePath(TextView packagesFolder, TextView package);

}  // namespace tesvar
