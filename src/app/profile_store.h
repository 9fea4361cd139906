#pragma once
// Per-user key-value store of the station's profile (the registry on Windows).
#include "common/text.h"

namespace tesvar {

class IProfileStore {
public:
  virtual ~IProfileStore() = default;
  // An absent value reads as the empty text.
  virtual Text ReadString(TextView section, TextView name) const = 0;
  virtual bool WriteString(TextView section, TextView name, TextView value) = 0;
};

}  // namespace tesvar
