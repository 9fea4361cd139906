/*
 * Compares, trims, replaces and builds UTF-16 texts without any locale. The comparisons and the
 * upper-casing all go through FoldCase, so they agree on which characters are equal.
 */
#include "common/text.h"

namespace tesvar {

char16_t FoldCase(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool EqualsNoCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(TextView text, TextView prefix) {
  // The size test comes first; a text shorter than the prefix is simply no match.
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

Text ToUpperAscii(TextView s) {
  Text out(s);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

Text ReplaceAll(TextView s, TextView from, TextView to) {
  Text out;
  // An empty search text would be found at every position without moving pos on, and the loop
  // would not end.
  if (from.empty()) return Text(s);
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(from, pos);
    if (hit == TextView::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // replacing "a" with "aa" ends.
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

Text TrimRight(TextView s, TextView blanks) {
  const size_t end = s.find_last_not_of(blanks);
  // A text of blanks only, or an empty one, has no last character to keep and gives an empty text.
  return end == TextView::npos ? Text() : Text(s.substr(0, end + 1));
}

Text TrimLeft(TextView s, TextView blanks) {
  const size_t start = s.find_first_not_of(blanks);
  return start == TextView::npos ? Text() : Text(s.substr(start));
}

Text FromLatin1(std::string_view s) {
  Text out;
  out.reserve(s.size());
  // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would widen to 0xFFE9.
  for (unsigned char c : s) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string ToLatin1Lossy(TextView s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

Text DecimalText(int32_t value) { return FromLatin1(std::to_string(value)); }
Text DecimalText(uint64_t value) { return FromLatin1(std::to_string(value)); }

Text LowerHexText(uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  // The body runs once even for 0, which gives "0". Digits come lowest first and go in front: 26
  // gives "a", then "1a".
  do {
    s.insert(s.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return FromLatin1(s);
}

Text FormatWithOneString(TextView format, TextView parameter) {
  Text out;
  bool substituted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no partner and is copied as it is.
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'%') {
        out.push_back(u'%');
        ++i;
        continue;
      }
      if (format[i + 1] == u's' && !substituted) {
        // The parameter is appended without being scanned, so percent signs inside it stay. "%d %s
        // %s" with "x" gives "%d x %s".
        out.append(parameter);
        substituted = true;
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
}

}  // namespace tesvar
