#pragma once
// A settings document on disk: the three header bytes, then the cipher text of
// its plain text, stored in code page 950 with CR LF line ends. Both calls
// use Olvo.dll, so they run while the extra library search folder points at
// the System folder (ScopedDllDirectory).
#include "common/text.h"
#include "project/settings_document.h"

namespace tesvar {

// Replaces the document's header and lines with the file's. On failure the
// lines are empty and the header holds the file's first bytes (zeros when it
// could not be opened or read). A file with no cipher text loads with no lines.
[[nodiscard]] bool LoadIniLines(SettingsDocument& document, const Text& path, const Text& key);

// Writes the header and the encrypted lines, creating the file or replacing
// its content. Encryption comes first: when it fails the file is untouched.
[[nodiscard]] bool SaveIniLines(const SettingsDocument& document, const Text& path, const Text& key);
// The same content written beside the file and then moved over it, so that a
// process killed at any moment leaves either the old file or the new one.
[[nodiscard]] bool SaveIniLinesReplacing(const SettingsDocument& document, const Text& path, const Text& key);

}  // namespace tesvar
