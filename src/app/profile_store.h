#pragma once
// Per-user key-value store of the station's profile (the registry on Windows).
#include <vector>

#include "common/text.h"

namespace tesvar {

class IProfileStore {
public:
  virtual ~IProfileStore() = default;
  // An absent value reads as the empty text.
  virtual Text ReadString(TextView section, TextView name) const = 0;
  virtual bool WriteString(TextView section, TextView name, TextView value) = 0;
  // The names of the section's values, in no particular order; none for an
  // absent section.
  virtual std::vector<Text> ValueNames(TextView section) const = 0;
  // True when the value is gone afterwards, also when there was none.
  virtual bool DeleteValue(TextView section, TextView name) = 0;
};

}  // namespace tesvar
