#pragma once
// The writers a gang drives, as the operator names them: by name, by the 40
// hexadecimal digits of the identity, or by its last 8.
#include <cstddef>
#include <string>
#include <vector>

#include "common/text.h"

namespace tesvar::gang {

struct AttachedWriter {
  Text name;
  std::string identityHex;  // 40 upper-case hexadecimal digits
  Text port;
};

struct SiteChoice {
  bool ok = false;
  std::vector<size_t> writers;  // indexes into the attached writers, in the order named
  Text error;                   // why the names were refused
};

// Every attached writer when `named` is empty. A name that matches no writer
// or two, or two names of one writer, are refused: a site must be one writer
// and one writer one site.
SiteChoice ChooseSites(const std::vector<AttachedWriter>& attached, const std::vector<Text>& named);

}  // namespace tesvar::gang
