/*
 * Inspects the layout of a Setting.ini without judging its values. CheckSettingsBytes decodes the
 * bytes and lets Read index sections and folded keys while it notes repeated and stray lines.
 * SpelledKeys then gathers the text keys of each language from the installed and the shipped text;
 * a key that one language holds is expected in all of them, and the gaps become missingTextKeys.
 * Read and SpelledKeys split and skip lines by the same rules, so a change to one belongs in the
 * other too.
 */
#include "config/settings_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "config/languages.h"

namespace tesvar {

namespace {

constexpr TextView kBlanks = u" \t\r\uFEFF";

TextView Trimmed(TextView s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == TextView::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Section (folded) to its keys (folded), with the lines of repeats and of
// lines that are none of the INI forms.
struct Layout {
  std::map<Text, std::set<Text>> keys;
  std::vector<size_t> duplicates;
  std::vector<size_t> stray;
};

Text Folded(TextView s) {
  Text folded(s);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

// A repeated section goes on filling the key set of the first one, so keys are compared across
// both copies: in "[A]", "x=1", "[a]", "X=2" the third and fourth lines are reported.
Layout Read(TextView text) {
  Layout layout;
  // Map nodes stay in place when others are inserted, so this pointer outlives later additions.
  // Null means no header has come yet, which makes a key line stray.
  std::set<Text>* section = nullptr;
  size_t number = 0;
  for (size_t at = 0; at <= text.size();) {
    // On the last line find gives npos and min turns it into the size; `at` then ends one past the
    // size and the loop stops.
    const size_t newline = std::min(text.find(u'\n', at), text.size());
    const TextView line = Trimmed(text.substr(at, newline - at));
    ++number;
    at = newline + 1;
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    const size_t close = line.find(u']');
    // A "[" line without "]" falls through and is judged as a key line: "[a=b" holds the key "[a".
    if (line[0] == u'[' && close != TextView::npos) {
      const Text name = Folded(line.substr(1, close - 1));
      if (layout.keys.count(name) != 0) layout.duplicates.push_back(number);
      section = &layout.keys[name];
      continue;
    }
    const size_t equals = line.find(u'=');
    const TextView key = equals == TextView::npos ? TextView() : Trimmed(line.substr(0, equals));
    if (section == nullptr || key.empty()) {
      layout.stray.push_back(number);
    } else if (!section->insert(Folded(key)).second) {
      layout.duplicates.push_back(number);
    }
  }
  return layout;
}

// Keys of the language sections as the file spells them, for the report.
std::set<Text> SpelledKeys(TextView text, TextView language) {
  std::set<Text> keys;
  bool inside = false;
  for (size_t at = 0; at <= text.size();) {
    const size_t newline = std::min(text.find(u'\n', at), text.size());
    const TextView line = Trimmed(text.substr(at, newline - at));
    at = newline + 1;
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    const size_t close = line.find(u']');
    if (line[0] == u'[' && close != TextView::npos) {
      inside = EqualsNoCase(line.substr(1, close - 1), language);
      continue;
    }
    const size_t equals = line.find(u'=');
    if (inside && equals != TextView::npos && !Trimmed(line.substr(0, equals)).empty()) {
      keys.insert(Text(Trimmed(line.substr(0, equals))));
    }
  }
  return keys;
}

}  // namespace

bool EncodingReadsEveryLanguage(SettingsEncoding encoding) {
  return encoding == SettingsEncoding::Utf16LittleEndian;
}

SettingsFindings CheckSettingsBytes(std::string_view installed, std::string_view shipped) {
  SettingsFindings findings;
  const SettingsBytes bytes = SplitSettingsBytes(installed);
  findings.encoding = bytes.encoding;
  findings.cutInsideCharacter = !bytes.tail.empty();
  const Text text = ReadableText(bytes);
  Layout layout = Read(text);
  findings.duplicateLines = std::move(layout.duplicates);
  findings.strayLines = std::move(layout.stray);

  // Every key any language has (here or in the shipped file), by its spelling.
  const Text shippedText = shipped.empty() ? Text() : ReadableText(SplitSettingsBytes(shipped));
  std::map<Text, Text> wanted;  // folded to spelled
  for (const char16_t* language : kLanguageNames) {
    for (const TextView source : {TextView(text), TextView(shippedText)}) {
      // emplace keeps the spelling found first, and the installed text is searched before the
      // shipped one within each language.
      for (const Text& key : SpelledKeys(source, language)) wanted.emplace(Folded(key), key);
    }
  }
  for (const char16_t* language : kLanguageNames) {
    const auto section = layout.keys.find(Folded(language));
    for (const auto& [folded, spelled] : wanted) {
      // A language without a section lacks every wanted key; a key with an empty value counts as
      // present.
      if (section == layout.keys.end() || section->second.count(folded) == 0) {
        findings.missingTextKeys.push_back(Text(language) + u": " + spelled);
      }
    }
  }
  return findings;
}

}  // namespace tesvar
