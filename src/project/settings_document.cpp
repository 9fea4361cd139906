/*
 * Finds settings by scanning the lines afresh on each call, so there is no index to keep in step
 * when the lines change. FindIniSection gives the range of lines that GetIniValue and SetIniValue
 * then search. The free functions carry text across the cipher: JoinPlainText before encryption,
 * AssembleCipherText before decryption and SplitPlainText after it.
 */
#include "project/settings_document.h"

namespace tesvar {
namespace {

// Only U+0020 is a space in project files; a tab is an ordinary character.
constexpr char16_t kSpace[] = u" ";

TextView TrimSpaces(TextView s) {
  const size_t first = s.find_first_not_of(kSpace);
  if (first == TextView::npos) return TextView();
  const size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

TextView WithoutLeadingSpaces(TextView s) {
  const size_t first = s.find_first_not_of(kSpace);
  return first == TextView::npos ? TextView() : s.substr(first);
}

// Only spaces may stand before the semicolon; one that follows other text is part of the value.
bool IsComment(TextView line) {
  const TextView s = WithoutLeadingSpaces(line);
  return !s.empty() && s.front() == u';';
}

// The name between "[" and the first "]", spaces included.
std::optional<TextView> SectionName(TextView line) {
  const TextView s = WithoutLeadingSpaces(line);
  if (s.empty() || s.front() != u'[') return std::nullopt;
  const size_t close = s.find(u']');
  if (close == TextView::npos) return std::nullopt;
  // Text after the bracket is ignored: "[A] x" still opens section A.
  return s.substr(1, close - 1);
}

// Both views point into the line that was split and are valid only until that line changes.
struct KeyLine {
  TextView key;
  TextView value;
};

// A comment is never a key line, even when it holds "=".
std::optional<KeyLine> SplitKeyLine(TextView line) {
  if (IsComment(line)) return std::nullopt;
  // The first "=" splits, so "a = b = c" has the key "a" and the value "b = c".
  const size_t eq = line.find(u'=');
  if (eq == TextView::npos) return std::nullopt;
  return KeyLine{TrimSpaces(line.substr(0, eq)), TrimSpaces(line.substr(eq + 1))};
}

Text FormKeyLine(TextView key, TextView value) {
  Text line(key);
  line.append(u" = ");
  line.append(value);
  return line;
}

}  // namespace

void SettingsDocument::Clear() {
  header = FileHeader{};
  lines.clear();
}

std::optional<IniSection> SettingsDocument::FindIniSection(TextView section) const {
  std::optional<IniSection> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsComment(lines[i])) continue;
    const auto name = SectionName(lines[i]);
    if (!name) continue;
    // Tested before the name is compared, so that a second header of the same name ends the
    // section instead of restarting it.
    if (found) {
      // The found header stands on an earlier line, so i is at least 1 and the subtraction cannot
      // wrap.
      found->lastLine = i - 1;
      return found;
    }
    if (EqualsNoCase(*name, section)) found = IniSection{i, i};
  }
  // No later header came, so the section runs to the end; a found header also proves that there is
  // a last line.
  if (found) found->lastLine = lines.size() - 1;
  return found;
}

std::optional<Text> SettingsDocument::GetIniValue(TextView section, TextView key) const {
  const auto found = FindIniSection(section);
  if (!found) return std::nullopt;
  // For a section with nothing but its header, lastLine equals headerLine and the loop does not
  // run.
  for (size_t i = found->headerLine + 1; i <= found->lastLine; ++i) {
    const auto kv = SplitKeyLine(lines[i]);
    if (kv && EqualsNoCase(kv->key, key)) return Text(kv->value);
  }
  return std::nullopt;
}

void SettingsDocument::SetIniValue(TextView section, TextView key, TextView value) {
  const auto found = FindIniSection(section);
  if (!found) {
    Text sectionHeader(u"[");
    sectionHeader.append(section);
    sectionHeader.push_back(u']');
    lines.push_back(std::move(sectionHeader));
    lines.push_back(FormKeyLine(key, value));
    return;
  }
  for (size_t i = found->headerLine + 1; i <= found->lastLine; ++i) {
    const auto kv = SplitKeyLine(lines[i]);
    if (kv && EqualsNoCase(kv->key, key)) {
      // This replaces the text that kv points into, so kv must not be used afterwards.
      lines[i] = FormKeyLine(key, value);
      return;
    }
  }
  // The section's range includes its trailing empty and comment lines, so a new key lands below
  // them, directly above the next header.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found->lastLine + 1), FormKeyLine(key, value));
}

Text JoinPlainText(const std::vector<Text>& lines) {
  Text plain;
  for (const Text& line : lines) {
    plain.append(line);
    // The last line needs its LF too, because SplitPlainText drops whatever follows the final one.
    plain.push_back(u'\n');
  }
  return plain;
}

std::vector<Text> SplitPlainText(TextView plainText) {
  std::vector<Text> lines;
  size_t start = 0;
  for (size_t lf = plainText.find(u'\n'); lf != TextView::npos; lf = plainText.find(u'\n', start)) {
    lines.emplace_back(plainText.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

Text AssembleCipherText(TextView storedText) {
  Text cipher;
  size_t start = 0;
  while (start < storedText.size()) {
    const size_t lf = storedText.find(u'\n', start);
    const size_t end = lf == TextView::npos ? storedText.size() : lf;
    TextView line = storedText.substr(start, end - start);
    // A CR is removed only in front of an LF; one at the very end of the text stays in the cipher
    // text.
    if (lf != TextView::npos && !line.empty() && line.back() == u'\r') line.remove_suffix(1);
    cipher.append(line);
    start = end + 1;
  }
  return cipher;
}

}  // namespace tesvar
