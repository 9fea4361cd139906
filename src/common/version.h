#pragma once
// The station's version, product and maker names, generated from the one
// version in CMakeLists.txt. Usable from every target that links tesvar_logic
// (or tesvar_version alone); resource scripts include "tesvar_version.h".
#include <cstdint>

#include "tesvar_version.h"

namespace tesvar {

inline constexpr uint16_t kVersionNumbers[4] = {TESVAR_VERSION_MAJOR, TESVAR_VERSION_MINOR,
                                                TESVAR_VERSION_PATCH, TESVAR_VERSION_BUILD};
inline constexpr char kVersionText[] = TESVAR_VERSION_TEXT;
inline constexpr char16_t kVersionText16[] = u"" TESVAR_VERSION_TEXT;
inline constexpr char kProductName[] = TESVAR_PRODUCT_TEXT;
inline constexpr char16_t kProductName16[] = u"" TESVAR_PRODUCT_TEXT;
inline constexpr char kCompanyName[] = TESVAR_COMPANY_TEXT;
inline constexpr char16_t kCompanyName16[] = u"" TESVAR_COMPANY_TEXT;

}  // namespace tesvar
