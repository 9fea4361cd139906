/*
 * Compares a press with the values stored by the last successful run; Downloaded also clears the
 * flag that Invalidate raises.
 */
#include "core/download_decision.h"

namespace tesvar::core {

bool DownloadDecision::Needed(TextView code, TextView serial, bool autoIncrement) const {
  return needed_ || !EqualsNoCase(code, code_) || !EqualsNoCase(serial, serial_) || autoIncrement != autoIncrement_;
}

void DownloadDecision::Downloaded(TextView code, TextView serial, bool autoIncrement) {
  needed_ = false;
  code_ = Text(code);
  serial_ = Text(serial);
  autoIncrement_ = autoIncrement;
}

}  // namespace tesvar::core
