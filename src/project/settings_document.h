#pragma once
// The settings document of a project file: the file's three header bytes and
// its plain text as lines, with INI-style lookup and update. Lines the station
// does not know (comments, other sections, empty lines) stay where they are,
// so a load followed by a save writes them back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/text.h"

namespace tesvar {

// The first three bytes of a project file; never interpreted, written back
// as read.
using FileHeader = std::array<uint8_t, 3>;

struct IniSection {
  size_t headerLine;  // index of the "[name]" line
  size_t lastLine;    // index of the section's last line (may equal headerLine)
};

class SettingsDocument {
public:
  FileHeader header{};
  std::vector<Text> lines;

  // Zero header and no lines: the state before any file has been read.
  void Clear();

  // The first section of that name (ignoring letter case); a later header of
  // any name, the same one included, ends it.
  [[nodiscard]] std::optional<IniSection> FindIniSection(TextView section) const;

  // The value of the first key line of the section with that key (ignoring
  // letter case), without surrounding spaces; nothing when the section or the
  // key is missing.
  [[nodiscard]] std::optional<Text> GetIniValue(TextView section, TextView key) const;

  // Replaces the key's line by "key = value" with the key as spelt here, or
  // inserts that line after the section's last line, or appends the section
  // header and the line when there is no such section.
  void SetIniValue(TextView section, TextView key, TextView value);
};

// The plain text handed to the cipher: every line followed by one LF.
Text JoinPlainText(const std::vector<Text>& lines);

// The lines of a decrypted plain text: each piece before an LF, empty pieces
// included; text after the last LF is not a line.
std::vector<Text> SplitPlainText(TextView plainText);

// The cipher text of a file body already decoded to UTF-16: its lines (ended
// by LF or CR LF) joined without separator, empty lines skipped, so the line
// breaks of the stored text never reach the cipher.
Text AssembleCipherText(TextView storedText);

}  // namespace tesvar
