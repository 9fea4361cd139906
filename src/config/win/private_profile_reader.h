#pragma once
// INI reading through GetPrivateProfileStringW, whose rules the station
// relies on (case, blanks, quotes, defaults).
#include <windows.h>

#include <map>
#include <mutex>
#include <tuple>

#include "config/ini_reader.h"

namespace tesvar {

// Answers are remembered while the file stays as it was (same write time
// and size): the station looks a text up for every status it shows, and
// each platform call costs about half a millisecond under Wine.
class PrivateProfileReader final : public IIniReader {
public:
  Text GetString(TextView file, TextView section, TextView key, TextView defaultValue,
                 size_t capacity) const override;
  bool FileReadable(TextView file) const override;

private:
  struct FileStamp {
    bool exists = false;
    FILETIME written{};
    uint64_t size = 0;
    bool operator==(const FileStamp& o) const;
  };
  using Query = std::tuple<Text, Text, Text, Text, size_t>;
  static FileStamp StampOf(const Text& file);
  static Text ReadFromFile(const Text& file, const Text& section, const Text& key, const Text& defaultValue,
                           size_t capacity);

  mutable std::mutex mutex_;
  mutable std::map<Text, FileStamp> stamps_;
  mutable std::map<Query, Text> answers_;
};

}  // namespace tesvar
