#pragma once
// Whether a run must download the image first: only when the code, the
// serial number (letter case ignored) or auto-increment changed since the
// last successful run, or the chip data was prepared again.
#include "common/text.h"

namespace tesvar::core {

class DownloadDecision {
public:
  void Invalidate() { needed_ = true; }
  [[nodiscard]] bool Needed(TextView code, TextView serial, bool autoIncrement) const;
  void Downloaded(TextView code, TextView serial, bool autoIncrement);

private:
  bool needed_ = false;
  Text code_;
  Text serial_;
  bool autoIncrement_ = false;
};

}  // namespace tesvar::core
