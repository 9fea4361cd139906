// An installed Setting.ini brought forward to a shipped one, on raw bytes:
// whatever the installed file holds (any encoding, a cut character, lines
// the reader ignores), the merge keeps every byte of it in order, keeps its
// mark, and a second merge adds nothing more.
#include <fuzzer/FuzzedDataProvider.h>

#include "config/settings_check.h"
#include "config/settings_encoding.h"
#include "config/settings_merge.h"
#include "fuzz_support.h"

namespace tesvar {
namespace {

// Whether `inner` is `outer` with nothing but whole lines taken out of it.
bool KeptInOrder(TextView inner, TextView outer) {
  size_t at = 0;
  for (const char16_t c : inner) {
    while (at < outer.size() && outer[at] != c) ++at;
    if (at == outer.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider input(data, size);
  const std::string shipped = input.ConsumeRandomLengthString(4096);
  const std::string installed = input.ConsumeRemainingBytesAsString();

  const SettingsFileMerge merge = MergeSettingsBytes(installed, shipped);
  const SettingsBytes before = SplitSettingsBytes(installed);
  const SettingsBytes after = SplitSettingsBytes(merge.bytes);
  FUZZ_PROMISE(JoinSettingsBytes(before, before.units) == installed);
  FUZZ_PROMISE(merge.bytes.substr(0, before.mark.size()) == before.mark);
  FUZZ_PROMISE(after.tail == before.tail);
  FUZZ_PROMISE(KeptInOrder(before.units, after.units));
  if (merge.addedKeys + merge.addedSections == 0) FUZZ_PROMISE(merge.bytes == installed);

  const SettingsFileMerge again = MergeSettingsBytes(merge.bytes, shipped);
  FUZZ_PROMISE(again.bytes == merge.bytes);
  FUZZ_PROMISE(again.addedKeys + again.addedSections == 0);
  (void)CheckSettingsBytes(installed, shipped);
  return 0;
}
