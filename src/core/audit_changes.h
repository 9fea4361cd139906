#pragma once
// Which of the values that decide what a chip receives changed between two
// looks, as audit events name them. The code and the serial number compare
// by value, so that a format switch that only respells them is no change of
// theirs.
#include <cstdint>
#include <vector>

#include "common/text.h"

namespace tesvar::core {

struct AuditedValues {
  Text code;  // as the field shows it
  uint64_t codeValue = 0;
  Text serial;
  uint64_t serialValue = 0;
  int32_t codeFormat = 0;
  int32_t snFormat = 0;
  bool autoIncrement = false;
  Text veskPackage;
  Text vesk2Package;
};

struct AuditChange {
  const char* what;  // "code", "serial", "code_format", "serial_format", "auto_increment", "package", "package2"
  Text oldValue;
  Text newValue;
};

std::vector<AuditChange> AuditedChanges(const AuditedValues& before, const AuditedValues& after);

}  // namespace tesvar::core
