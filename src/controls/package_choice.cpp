/*
 * Matches a chip's package names against the configured list and builds the path of a package's
 * picture. Offered items keep the chip's order, and the selection is an index into those items,
 * not into the package list.
 */
#include "controls/package_choice.h"

#include <algorithm>

namespace tesvar {

PackageOffer OfferPackages(const std::vector<Text>& chipNames, const std::vector<Text>& packageList,
                           TextView selectedPackage) {
  PackageOffer offer;
  for (const Text& name : chipNames) {
    const auto entry = std::find_if(packageList.begin(), packageList.end(),
                                    [&name](const Text& candidate) { return EqualsNoCase(candidate, name); });
    if (entry == packageList.end()) continue;
    offer.items.push_back(*entry);
    // Stays empty when no offered item matches, leaving the caller without a preselection.
    if (EqualsNoCase(*entry, selectedPackage)) offer.selected = offer.items.size() - 1;
  }
  return offer;
}

Text PackagePicturePath(TextView packagesFolder, TextView package) {
  Text path(packagesFolder);
  path += u'\\';
  path += package;
  path += u".bmp";
  return path;
}

}  // namespace tesvar
