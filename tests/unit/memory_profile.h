#pragma once
// The user's profile in memory: values keyed "Section\Name", and the names
// of the values written, in order, for tests of what is written when.
#include <map>
#include <vector>

#include "app/profile_store.h"

namespace tesvar::testing {

class MemoryProfile final : public IProfileStore {
public:
  Text ReadString(TextView section, TextView name) const override {
    const auto it = values.find(Key(section, name));
    return it == values.end() ? Text() : it->second;
  }
  bool WriteString(TextView section, TextView name, TextView value) override {
    values[Key(section, name)] = Text(value);
    written.emplace_back(name);
    return true;
  }
  std::vector<Text> ValueNames(TextView section) const override {
    const Text prefix = Key(section, u"");
    std::vector<Text> names;
    for (const auto& [key, value] : values) {
      if (key.starts_with(prefix)) names.push_back(key.substr(prefix.size()));
    }
    return names;
  }
  bool DeleteValue(TextView section, TextView name) override {
    values.erase(Key(section, name));
    return true;
  }
  std::map<Text, Text> values;
  std::vector<Text> written;

private:
  static Text Key(TextView section, TextView name) { return Text(section) + u"\\" + Text(name); }
};

}  // namespace tesvar::testing
