#pragma once
// INI reading through GetPrivateProfileStringW, whose rules the station
// relies on (case, blanks, quotes, defaults).
#include "ui/ini_reader.h"

namespace tesvar {

class PrivateProfileReader final : public IIniReader {
public:
  Text GetString(TextView file, TextView section, TextView key, TextView defaultValue,
                 size_t capacity) const override;
  bool FileReadable(TextView file) const override;
};

}  // namespace tesvar
