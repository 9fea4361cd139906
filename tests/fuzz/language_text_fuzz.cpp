// The language lookup: an INI section built from the input's "key=value"
// lines, then every key of the input (and the whole input, line feeds and
// all) looked up, with the "#n" rules of keys and texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>

#include "fake_ini_reader.h"
#include "fuzz_support.h"
#include "config/language_text.h"

namespace tesvar {
namespace {

constexpr char16_t kSettingFile[] = u"C:\\Station\\Setting.ini";

// The reader's rules for a name: no regard to case or surrounding blanks.
Text NameOf(TextView s) { return ToUpperAscii(TrimLeft(TrimRight(s, u" "), u" ")); }

Text Cut(Text text) {
  if (text.size() >= kLanguageTextCapacity) text.resize(kLanguageTextCapacity - 1);
  return text;
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider provider(data, size);
  const auto choice = provider.ConsumeIntegral<uint8_t>();
  const Text input = fuzz::DecodeText(provider.ConsumeRemainingBytesAsString());
  const TextView language = (choice & 1) ? TextView(u"English") : TextView(u"Traditional Chinese");

  testing::FakeIniReader ini;
  std::map<Text, Text> entries;  // by the reader's name of the key
  std::vector<Text> keys{input};
  size_t start = 0;
  while (start <= input.size()) {
    const size_t lf = std::min(input.find(u'\n', start), input.size());
    const Text line = input.substr(start, lf - start);
    const size_t eq = line.find(u'=');
    const Text key = line.substr(0, eq);
    keys.push_back(key);
    if (eq != Text::npos && entries.emplace(NameOf(key), line.substr(eq + 1)).second) {
      ini.Set(u"english", key, line.substr(eq + 1));
    }
    start = lf + 1;
  }

  for (const Text& key : keys) {
    const Text text = LookUpLanguageText(ini, kSettingFile, language, key);
    FUZZ_PROMISE(text.size() < kLanguageTextCapacity);
    FUZZ_PROMISE(text.find(u"#n") == Text::npos);
    const Text encodedKey = ReplaceAll(key, u"\n", u"#n");
    const auto entry = language == u"English" ? entries.find(NameOf(encodedKey)) : entries.end();
    if (entry != entries.end()) {
      // An entry's text, cut to the capacity, with its line breaks.
      FUZZ_PROMISE(text == ReplaceAll(Cut(entry->second), u"#n", u"\n"));
    } else {
      // A key without an entry comes back as itself: blanks dropped first,
      // then cut, so a blank inside the first 999 units stays.
      FUZZ_PROMISE(text == ReplaceAll(Cut(TrimRight(encodedKey, u" ")), u"#n", u"\n"));
      if (key.find(u'#') == Text::npos && encodedKey.size() < kLanguageTextCapacity) {
        FUZZ_PROMISE(text == TrimRight(key, u" "));
      }
    }
  }
  return 0;
}
