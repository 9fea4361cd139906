#pragma once
// How a Setting.ini file is stored, and its bytes as UTF-16 units that go
// back to the same bytes. The merge works on those units, so a file keeps its
// encoding and every byte it cannot read; a reader gets the decoded text.
#include <string>
#include <string_view>

#include "common/text.h"

namespace tesvar {

enum class SettingsEncoding {
  Utf16LittleEndian,  // with a byte-order mark: what the station ships and reads in every language
  Utf16BigEndian,     // with a byte-order mark
  Utf8WithMark,
  Utf8WithoutMark,    // holds UTF-8 beyond ASCII: the platform reads it in the ANSI code page
  Ascii,              // no byte above 127: readable, but no Chinese text
  EightBit,           // neither: a legacy code page
};

struct SettingsBytes {
  SettingsEncoding encoding = SettingsEncoding::Ascii;
  std::string mark;    // the byte-order mark as found
  Text units;          // UTF-16 files: their units; other files: one unit per byte
  std::string tail;    // a last odd byte of a UTF-16 file, cut inside a unit
};

SettingsBytes SplitSettingsBytes(std::string_view bytes);

// The bytes of `units` (in the layout of `layout`) with the mark and tail.
std::string JoinSettingsBytes(const SettingsBytes& layout, TextView units);

// `text` as units of `encoding`: itself for UTF-16, its UTF-8 bytes otherwise.
Text UnitsForEncoding(SettingsEncoding encoding, TextView text);

// The text a reader sees: UTF-16 as it is, anything else decoded as UTF-8.
Text ReadableText(const SettingsBytes& bytes);

}  // namespace tesvar
