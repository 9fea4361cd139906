#pragma once
// The project file's next serial number, written by the gang alone (never by
// its sites, so that the file has one writer): after each site's event while
// the gang runs, so that a gang killed mid-lot leaves it past every chip its
// sites programmed, and at the end the first serial number no site has
// claimed, so that the next gang, line or station goes on from there.
#include "common/text.h"
#include "core/project_values.h"
#include "gang/running_serial.h"
#include "gang/supervisor.h"
#include "project/settings_document.h"

namespace tesvar::gang {

enum class NextSerialOutcome { Saved, NoClaims, Unchanged, RecordsUnavailable, SaveFailed };

struct NextSerialResult {
  NextSerialOutcome outcome = NextSerialOutcome::NoClaims;
  Text reason;  // RecordsUnavailable: what the records said
};

class NextSerialWriter {
 public:
  // `database` is the configured records file (empty: the default one);
  // `values` hold the code the sites program.
  NextSerialWriter(SettingsDocument& document, core::ProjectValues values, Text projectPath, Text projectKey,
                   Text systemFolder, Text database, Text programFolder);

  // After a site's event while the gang runs: written only when the serial
  // number changes, and not before the gang's first chip (a gang that
  // programs nothing leaves the project as it was).
  NextSerialResult Follow(const Supervisor& gang);
  // The project holds a serial number this writer wrote.
  bool Followed() const { return followed_; }
  // The gang ended: the next unclaimed serial number.
  NextSerialResult Finish();

 private:
  NextSerialResult Save(std::optional<size_t> sites);

  SettingsDocument& document_;
  core::ProjectValues values_;
  Text projectPath_;
  Text projectKey_;
  Text systemFolder_;
  Text database_;
  Text programFolder_;
  RunningSerial running_;
  bool followed_ = false;
};

}  // namespace tesvar::gang
