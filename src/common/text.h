#pragma once
// UTF-16 text helpers shared by the logic. Sizes are in UTF-16 units on every
// build, so limits such as "999 characters" mean the same everywhere.
#include <cstdint>
#include <string>
#include <string_view>

namespace tesvar {

using Text = std::u16string;
using TextView = std::u16string_view;

// ASCII-only case folding: keys, section names, language and package names
// the station compares are ASCII; other characters compare exactly.
char16_t FoldCase(char16_t c);
bool EqualsNoCase(TextView a, TextView b);
bool StartsWithNoCase(TextView text, TextView prefix);
Text ToUpperAscii(TextView s);

Text ReplaceAll(TextView s, TextView from, TextView to);
Text TrimRight(TextView s, TextView blanks = u" \t");
Text TrimLeft(TextView s, TextView blanks = u" \t");

// Widening of plain ASCII/Latin-1 literals and numbers for building texts.
Text FromLatin1(std::string_view s);
std::string ToLatin1Lossy(TextView s);
Text DecimalText(int32_t value);        // "%d"
Text DecimalText(uint64_t value);       // "%llu"
Text LowerHexText(uint32_t value);      // "%x": lower case, no prefix or leading zeros

// Substitutes the one string parameter into a format taken from outside
// (Setting.ini, a device library). Only "%s" is substituted (first one) and
// "%%" becomes "%"; every other conversion is shown literally, so a hostile
// or mistaken text can never read a missing argument.
Text FormatWithOneString(TextView format, TextView parameter);

}  // namespace tesvar
