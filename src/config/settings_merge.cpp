#include "config/settings_merge.h"

#include <algorithm>
#include <vector>

#include "config/settings_encoding.h"

namespace tesvar {

namespace {

// A byte-order mark left in front of the first line parses as a blank.
constexpr TextView kBlanks = u" \t\r\uFEFF";

struct Line {
  size_t start = 0;        // first unit of the line
  size_t end = 0;          // past its content, before "\r\n" or "\n"
  size_t next = 0;         // first unit of the following line
};

struct Key {
  Text name;
  size_t line = 0;
};

struct Section {
  Text name;
  size_t header = 0;
  size_t end = 0;  // past the section's last line
  std::vector<Key> keys;
};

struct Parsed {
  std::vector<Line> lines;
  std::vector<Section> sections;
};

TextView Trimmed(TextView s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == TextView::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

Parsed Parse(TextView text) {
  Parsed parsed;
  for (size_t at = 0; at < text.size();) {
    const size_t newline = text.find(u'\n', at);
    Line line;
    line.start = at;
    line.next = newline == TextView::npos ? text.size() : newline + 1;
    line.end = newline == TextView::npos ? text.size() : newline;
    if (line.end > line.start && text[line.end - 1] == u'\r') --line.end;
    parsed.lines.push_back(line);
    at = line.next;
  }
  for (size_t i = 0; i < parsed.lines.size(); ++i) {
    const TextView content = Trimmed(text.substr(parsed.lines[i].start, parsed.lines[i].end - parsed.lines[i].start));
    if (content.empty() || content[0] == u';' || content[0] == u'#') continue;
    if (content[0] == u'[') {
      const size_t close = content.find(u']');
      if (close != TextView::npos) {
        if (!parsed.sections.empty()) parsed.sections.back().end = i;
        parsed.sections.push_back({Text(content.substr(1, close - 1)), i, parsed.lines.size(), {}});
        continue;
      }
    }
    const size_t equals = content.find(u'=');
    if (equals == TextView::npos || parsed.sections.empty()) continue;
    const TextView name = Trimmed(content.substr(0, equals));
    if (!name.empty()) parsed.sections.back().keys.push_back({Text(name), i});
  }
  return parsed;
}

struct Insertion {
  size_t before = 0;     // line index of the installed text; the line count for the end
  Text line;             // without its ending
  bool section = false;  // part of a section added at the end, after any key added there
};

TextView LineEnding(TextView installed, TextView shipped) {
  for (const TextView text : {installed, shipped}) {
    const size_t newline = text.find(u'\n');
    if (newline != TextView::npos) return newline > 0 && text[newline - 1] == u'\r' ? u"\r\n" : u"\n";
  }
  return u"\r\n";
}

}  // namespace

SettingsMerge MergeSettingsText(TextView installed, TextView shipped) {
  const Parsed have = Parse(installed);
  const Parsed want = Parse(shipped);
  const size_t endOfFile = have.lines.size();
  const auto lineText = [](TextView text, const Line& line) { return Text(text.substr(line.start, line.end - line.start)); };

  // The names already present per section name, with what gets added; the
  // first installed section of a name receives its missing keys.
  struct Target {
    Text name;
    std::vector<Key> present;
    size_t firstHeader = 0;
    size_t firstEnd = 0;
    bool appended = false;
  };
  std::vector<Target> targets;
  for (const Section& section : have.sections) {
    auto found = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return EqualsNoCase(t.name, section.name); });
    if (found == targets.end()) {
      targets.push_back({section.name, {}, section.header, section.end, false});
      found = targets.end() - 1;
    }
    found->present.insert(found->present.end(), section.keys.begin(), section.keys.end());
  }

  SettingsMerge merge;
  std::vector<Insertion> insertions;
  for (const Section& section : want.sections) {
    auto target = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return EqualsNoCase(t.name, section.name); });
    if (target == targets.end()) {
      // A whole section: its shipped lines as they stand, comments included,
      // after a blank line.
      size_t last = section.end;
      while (last > section.header + 1 && Trimmed(lineText(shipped, want.lines[last - 1])).empty()) --last;
      const bool afterAddition = std::any_of(insertions.begin(), insertions.end(),
                                             [&](const Insertion& i) { return i.before == endOfFile; });
      if (afterAddition || (endOfFile > 0 && !Trimmed(lineText(installed, have.lines[endOfFile - 1])).empty())) {
        insertions.push_back({endOfFile, u"", true});
      }
      for (size_t i = section.header; i < last; ++i) {
        insertions.push_back({endOfFile, lineText(shipped, want.lines[i]), true});
      }
      targets.push_back({section.name, section.keys, 0, 0, true});
      ++merge.addedSections;
      // Keys of later shipped sections of the same name join this one, as
      // the added section is the only one of its name in the file.
      for (const Section& later : want.sections) {
        if (later.header <= section.header || !EqualsNoCase(later.name, section.name)) continue;
        for (const Key& key : later.keys) {
          std::vector<Key>& present = targets.back().present;
          if (std::any_of(present.begin(), present.end(), [&](const Key& k) { return EqualsNoCase(k.name, key.name); })) {
            continue;
          }
          insertions.push_back({endOfFile, lineText(shipped, want.lines[key.line]), true});
          present.push_back(key);
          ++merge.addedKeys;
        }
      }
      continue;
    }
    // A missing key goes after the installed line of the shipped key before
    // it, so the shipped order holds where the installed order allows.
    size_t anchor = target->firstHeader;
    for (const Key& key : section.keys) {
      bool present = false;
      for (const Key& k : target->present) {
        if (!EqualsNoCase(k.name, key.name)) continue;
        present = true;
        // After the last copy of the key in the section that gets additions.
        if (!target->appended && k.line > target->firstHeader && k.line < target->firstEnd) {
          anchor = std::max(anchor, k.line);
        }
      }
      if (present) continue;
      insertions.push_back({target->appended ? endOfFile : anchor + 1, lineText(shipped, want.lines[key.line]),
                            target->appended});
      target->present.push_back({key.name, target->appended ? endOfFile : anchor});
      ++merge.addedKeys;
    }
  }

  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const Insertion& a, const Insertion& b) {
                     return a.before != b.before ? a.before < b.before : !a.section && b.section;
                   });
  const TextView ending = LineEnding(installed, shipped);
  merge.text.reserve(installed.size() + insertions.size() * 32);
  auto next = insertions.begin();
  for (size_t i = 0; i <= have.lines.size(); ++i) {
    // A last line without "\n" (a lone "\r" too) gets an ending before anything follows it.
    const bool unendedLast = i == endOfFile && i > 0 && installed.back() != u'\n';
    if (unendedLast && next != insertions.end()) merge.text += ending;
    for (; next != insertions.end() && next->before == i; ++next) {
      merge.text += next->line;
      merge.text += ending;
    }
    if (i < have.lines.size()) merge.text += installed.substr(have.lines[i].start, have.lines[i].next - have.lines[i].start);
  }
  return merge;
}

SettingsFileMerge MergeSettingsBytes(std::string_view installed, std::string_view shipped) {
  const SettingsBytes have = SplitSettingsBytes(installed);
  const Text shippedUnits = UnitsForEncoding(have.encoding, ReadableText(SplitSettingsBytes(shipped)));
  const SettingsMerge merge = MergeSettingsText(have.units, shippedUnits);
  SettingsFileMerge file;
  file.addedKeys = merge.addedKeys;
  file.addedSections = merge.addedSections;
  file.bytes = JoinSettingsBytes(have, merge.text);
  return file;
}

}  // namespace tesvar
