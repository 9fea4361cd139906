#pragma once
// Times of the records as the operator reads them.
#include "common/text.h"

namespace tesvar {

// A records timestamp ("2026-12-16T14:43:42.141Z") as this computer's local
// date and time, written the way the language writes them (index as in
// kLanguageNames). A text that is not such a timestamp comes back as it is.
Text LocalTimeText(const Text& utcTimestamp, int languageIndex);

}  // namespace tesvar
