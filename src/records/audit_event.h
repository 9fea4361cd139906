#pragma once
// One change of what a station programs, as the audit trail keeps it: who,
// where, whether an engineer was signed in, what changed, from which value to
// which. Texts are UTF-8.
#include <functional>
#include <string>

namespace tesvar::records {

struct AuditEvent {
  std::string timeUtc;  // UtcTimestampText
  std::string computer;
  std::string user;
  std::string folder;     // the station folder
  std::string stationId;  // the installation's random station id
  bool engineer = false;  // an engineer was signed in
  std::string what;       // an event name, e.g. "code", "sign_in_refused"
  std::string oldValue;
  std::string newValue;
};

// Called for each event in time order; false stops the iteration.
using AuditVisitor = std::function<bool(const AuditEvent&)>;

}  // namespace tesvar::records
