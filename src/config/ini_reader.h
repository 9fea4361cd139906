#pragma once
// Private-profile (INI) reading with the platform's rules: section and key
// names compared without regard to case or surrounding blanks; a value loses
// its surrounding blanks and one pair of enclosing quotes; the default comes
// back when the file, section or key is absent; the result holds at most
// capacity - 1 characters.
#include <cstddef>
#include <vector>

#include "common/text.h"

namespace tesvar {

class IIniReader {
public:
  virtual ~IIniReader() = default;
  virtual Text GetString(TextView file, TextView section, TextView key, TextView defaultValue,
                         size_t capacity) const = 0;
  // The file exists and can be read; a missing file reads as all defaults,
  // which must not pass for a configuration.
  virtual bool FileReadable(TextView file) const = 0;
};

// Reads a numbered list "0", "1", ... of a section; it ends at the first key
// that is absent or empty.
std::vector<Text> ReadNumberedList(const IIniReader& ini, TextView file, TextView section, size_t capacity);

}  // namespace tesvar
