/*
 * Declares the registry-backed profile store, used through IProfileStore: the company key and
 * application name given at construction stay for the object's life, and each call adds the
 * section that completes the key path.
 */
#pragma once
// The profile in the current user's registry:
// HKCU\Software\<company key>\<application>\<section>, string values.
#include "app/profile_store.h"

namespace tesvar {

inline constexpr char16_t kProfileCompanyKey[] = u"Local AppWizard-Generated Applications";

class RegistryProfileStore final : public IProfileStore {
public:
  RegistryProfileStore(Text companyKey, Text applicationName);
  Text ReadString(TextView section, TextView name) const override;
  bool WriteString(TextView section, TextView name, TextView value) override;
  std::vector<Text> ValueNames(TextView section) const override;
  bool DeleteValue(TextView section, TextView name) override;

private:
  Text SectionPath(TextView section) const;
  Text companyKey_;
  Text applicationName_;
};

}  // namespace tesvar
