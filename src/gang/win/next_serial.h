#pragma once
// The end of a gang: the project file takes the first serial number no site
// has claimed, written by the gang alone, so that the next gang, line or
// station goes on from there.
#include "common/text.h"
#include "core/project_values.h"
#include "project/settings_document.h"

namespace tesvar::gang {

enum class NextSerialOutcome { Saved, NoClaims, RecordsUnavailable, SaveFailed };

struct NextSerialResult {
  NextSerialOutcome outcome = NextSerialOutcome::NoClaims;
  Text reason;  // RecordsUnavailable: what the records said
};

// `database` is the configured records file (empty: the default one);
// `values` hold the code the sites programmed.
NextSerialResult SaveNextUnclaimedSerial(SettingsDocument& document, core::ProjectValues values,
                                         const Text& projectPath, const Text& projectKey, const Text& systemFolder,
                                         const Text& database, const Text& programFolder);

}  // namespace tesvar::gang
