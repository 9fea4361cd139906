// The settings text of project files: split into lines, joined for the
// cipher, looked up and updated as the station does on load and save.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_support.h"
#include "project/settings_document.h"

namespace tesvar {
namespace {

constexpr const char16_t* kKeys[] = {u"ManufacturerCode", u"SerialNumber", u"ManufacturerCodeFormat",
                                     u"SnFormat",         u"AutoIncrement", u"VeskPackage",
                                     u"Vesk2Package",     u"manufacturercode"};
constexpr const char16_t* kSections[] = {u"Setting", u"SETTING", u"Other", u" Setting "};

// What SetIniValue can promise to read back: a key that forms a key line of
// its own (no "=", not a comment or header, no surrounding spaces), a value
// on one line without surrounding spaces, a section name that ends at its "]".
bool KeyRoundTrips(TextView key) {
  return !key.empty() && key.front() != u' ' && key.back() != u' ' && key.find_first_of(u"=\n") == TextView::npos &&
         key.find_first_not_of(u' ') != TextView::npos && key.front() != u';' && key.front() != u'[';
}
bool ValueRoundTrips(TextView value) {
  return value.find(u'\n') == TextView::npos && (value.empty() || (value.front() != u' ' && value.back() != u' '));
}
bool SectionRoundTrips(TextView section) { return section.find_first_of(u"]\n") == TextView::npos; }

void CheckSectionBounds(const SettingsDocument& document, TextView section) {
  const auto found = document.FindIniSection(section);
  if (!found) return;
  FUZZ_PROMISE(found->headerLine <= found->lastLine && found->lastLine < document.lines.size());
}

// Set changes exactly one line, inserts one, or appends a header and a line.
void CheckOnlyTheKeyLineChanged(const std::vector<Text>& before, const std::vector<Text>& after) {
  if (after.size() == before.size()) {
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i] ? 1 : 0;
    FUZZ_PROMISE(differing <= 1);
  } else if (after.size() == before.size() + 1) {
    size_t i = 0;
    while (i < before.size() && before[i] == after[i]) ++i;
    FUZZ_PROMISE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(i), before.end(),
                            after.begin() + static_cast<std::ptrdiff_t>(i) + 1));
  } else {
    FUZZ_PROMISE(after.size() == before.size() + 2);
    FUZZ_PROMISE(std::equal(before.begin(), before.end(), after.begin()));
  }
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider provider(data, size);
  const auto choice = provider.ConsumeIntegral<uint8_t>();
  const Text plain = fuzz::DecodeText(provider.ConsumeRemainingBytesAsString());

  // Split, join and split again give the same lines; the joined text is the
  // input up to its last line feed.
  SettingsDocument document;
  document.lines = SplitPlainText(plain);
  const Text joined = JoinPlainText(document.lines);
  const size_t lastLf = plain.rfind(u'\n');
  FUZZ_PROMISE(joined == (lastLf == TextView::npos ? Text() : plain.substr(0, lastLf + 1)));
  FUZZ_PROMISE(SplitPlainText(joined) == document.lines);

  // The cipher text never carries a line break of the stored text.
  const Text cipher = AssembleCipherText(plain);
  FUZZ_PROMISE(cipher.find(u'\n') == Text::npos && cipher.size() <= plain.size());

  // The text after the last line feed is no line; it names what to set:
  // "key=value", or a value for one of the station's keys.
  const Text tail = lastLf == TextView::npos ? plain : plain.substr(lastLf + 1);
  const size_t eq = tail.find(u'=');
  const Text key = eq == Text::npos ? Text(kKeys[choice % 8]) : tail.substr(0, eq);
  const Text value = eq == Text::npos ? tail : tail.substr(eq + 1);
  Text section = kSections[(choice >> 3) % 4];
  if ((choice & 0x80) && !document.lines.empty()) section = document.lines.front();

  CheckSectionBounds(document, section);
  const std::vector<Text> before = document.lines;
  document.SetIniValue(section, key, value);
  CheckSectionBounds(document, section);
  if (KeyRoundTrips(key) && ValueRoundTrips(value) && SectionRoundTrips(section)) {
    FUZZ_PROMISE(document.GetIniValue(section, key) == value);
    CheckOnlyTheKeyLineChanged(before, document.lines);
    FUZZ_PROMISE(SplitPlainText(JoinPlainText(document.lines)) == document.lines);
  }
  return 0;
}
