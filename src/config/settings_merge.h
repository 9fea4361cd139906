#pragma once
// Brings an installed Setting.ini forward to a newer shipped one: every
// section and key the shipped text has and the installed one lacks is added
// with its shipped line; nothing of the installed text changes or moves.
// Lines the merge does not understand (no "=", duplicates, stray bytes) stay
// where they are, so an edited file keeps its edits and its comments.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/text.h"

namespace tesvar {

struct SettingsMerge {
  Text text;                // the installed text with the additions
  size_t addedKeys = 0;     // keys added to sections the installed text has
  size_t addedSections = 0; // sections added whole, at the end
};

// Both texts are split at "\n"; a "\r" before it belongs to the line ending,
// and added lines take the installed text's ending. Names compare without
// regard to ASCII case, as the platform's INI reading does; a key counts as
// present when any section of that name holds it.
SettingsMerge MergeSettingsText(TextView installed, TextView shipped);

struct SettingsFileMerge {
  std::string bytes;  // the installed file's bytes with the additions, in its own encoding
  size_t addedKeys = 0;
  size_t addedSections = 0;
};

// The same on whole files: the installed one keeps its encoding, its mark and
// every byte it holds; the shipped one is read in whatever encoding it has.
SettingsFileMerge MergeSettingsBytes(std::string_view installed, std::string_view shipped);

}  // namespace tesvar
