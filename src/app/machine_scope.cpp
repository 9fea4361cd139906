/*
 * Reads an on/off setting, keeping unrecognised text, empty included, apart from off.
 */
#include "app/machine_scope.h"

namespace tesvar {

std::optional<bool> OnOffValue(TextView text) {
  if (EqualsNoCase(text, u"on")) return true;
  if (EqualsNoCase(text, u"off")) return false;
  return std::nullopt;
}

}  // namespace tesvar
