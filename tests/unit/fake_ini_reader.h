#pragma once
// An in-memory INI file with the platform's reading rules: section and key
// names without regard to case or surrounding blanks, the default (without
// its trailing blanks) when absent, at most capacity - 1 characters.
#include <map>
#include <utility>

#include "config/ini_reader.h"

namespace tesvar::testing {

class FakeIniReader final : public IIniReader {
public:
  void Set(TextView section, TextView key, TextView value) { values_[{Norm(section), Norm(key)}] = Text(value); }

  Text GetString(TextView file, TextView section, TextView key, TextView defaultValue,
                 size_t capacity) const override {
    ++reads;
    lastFile = Text(file);
    if (capacity == 0) return Text();
    const auto it = values_.find({Norm(section), Norm(key)});
    Text text = it != values_.end() ? it->second : TrimRight(defaultValue, u" ");
    if (text.size() > capacity - 1) text.resize(capacity - 1);
    return text;
  }

  bool FileReadable(TextView) const override { return readable; }

  bool readable = true;
  mutable int reads = 0;
  mutable Text lastFile;

private:
  static Text Norm(TextView s) { return ToUpperAscii(TrimLeft(TrimRight(s, u" "), u" ")); }
  std::map<std::pair<Text, Text>, Text> values_;
};

}  // namespace tesvar::testing
