/*
 * Compares two snapshots field by field and lists the differences in a fixed order, with old and
 * new value as text. Equal snapshots give an empty list.
 */
#include "core/audit_changes.h"

namespace tesvar::core {

namespace {
Text FormatName(int32_t format) { return format == 0 ? Text(u"HEX") : Text(u"DEC"); }
Text OnOff(bool on) { return on ? Text(u"on") : Text(u"off"); }
}  // namespace

std::vector<AuditChange> AuditedChanges(const AuditedValues& before, const AuditedValues& after) {
  std::vector<AuditChange> changes;
  // The values decide and the texts are only reported: FF in hexadecimal respelled as 255 in
  // decimal is no change.
  if (before.codeValue != after.codeValue) changes.push_back({"code", before.code, after.code});
  if (before.serialValue != after.serialValue) changes.push_back({"serial", before.serial, after.serial});
  if (before.codeFormat != after.codeFormat) {
    changes.push_back({"code_format", FormatName(before.codeFormat), FormatName(after.codeFormat)});
  }
  if (before.snFormat != after.snFormat) {
    changes.push_back({"serial_format", FormatName(before.snFormat), FormatName(after.snFormat)});
  }
  if (before.autoIncrement != after.autoIncrement) {
    changes.push_back({"auto_increment", OnOff(before.autoIncrement), OnOff(after.autoIncrement)});
  }
  // Packages compare without letter case, so a name that differs only in case is not listed.
  if (!EqualsNoCase(before.veskPackage, after.veskPackage)) {
    changes.push_back({"package", before.veskPackage, after.veskPackage});
  }
  if (!EqualsNoCase(before.vesk2Package, after.vesk2Package)) {
    changes.push_back({"package2", before.vesk2Package, after.vesk2Package});
  }
  return changes;
}

}  // namespace tesvar::core
