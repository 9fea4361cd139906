// The input masks of the entry fields: set a mask, then type a run of keys
// into a simulated field that takes a key only when its candidate text fits,
// as the masked edit does.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "controls/input_mask.h"
#include "fuzz_support.h"
#include "project/code_serial.h"

namespace tesvar {
namespace {

using controls::InputMask;

constexpr char16_t kBackspace = 8;
constexpr char16_t kDelete = 0x7F;  // stands for the Delete key in the input

bool IsDigitOf(char16_t c, int32_t format) {
  if (c >= u'0' && c <= u'9') return true;
  return IsHexFormat(format) && ((c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'));
}

void CheckCandidateShape(TextView text, size_t start, size_t end, char16_t key, TextView candidate) {
  const size_t from = std::min({start, end, text.size()});
  const size_t to = std::min(std::max(start, end), text.size());
  const size_t cut = to - from;
  if (key == kDelete || key == kBackspace) {
    const size_t removed = text.size() - candidate.size();
    FUZZ_PROMISE(candidate.size() <= text.size() && (removed == cut || (cut == 0 && removed <= 1)));
  } else {
    FUZZ_PROMISE(candidate.size() == text.size() - cut + 1 && candidate[from] == key);
    FUZZ_PROMISE(candidate.substr(0, from) == text.substr(0, from) && candidate.substr(from + 1) == text.substr(to));
  }
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider provider(data, size);
  const auto choice = provider.ConsumeIntegral<uint8_t>();
  const auto field = (choice & 1) ? IdField::Serial : IdField::Code;
  const int32_t format = (choice & 2) ? kDecimalFormat : kHexFormat;
  const FieldMask& fieldMask = FieldMaskOf(field, format);
  const std::vector<uint8_t> carets = provider.ConsumeBytes<uint8_t>(provider.ConsumeIntegralInRange<size_t>(0, 64));
  const Text input = fuzz::DecodeText(provider.ConsumeRemainingBytesAsString());

  // The input's first line may offer a mask and its template ("mask|template");
  // the rest are the keys typed.
  const size_t lf = input.find(u'\n');
  const Text offer = lf == Text::npos ? Text() : input.substr(0, lf);
  const Text keys = lf == Text::npos ? input : input.substr(lf + 1);

  InputMask mask;
  FUZZ_PROMISE(mask.SetMask(fieldMask.mask, fieldMask.inputTemplate));
  bool ownMask = false;
  const size_t bar = offer.find(u'|');
  if ((choice & 4) && bar != Text::npos) {
    const InputMask kept = mask;
    ownMask = mask.SetMask(TextView(offer).substr(0, bar), TextView(offer).substr(bar + 1));
    if (!ownMask) {
      // A refused mask leaves the previous one in force.
      for (const Text& probe : {keys, Text(fieldMask.mask.size(), u'9'), Text(u"F")}) {
        FUZZ_PROMISE(mask.TextFitsMask(probe) == kept.TextFitsMask(probe));
      }
    } else {
      FUZZ_PROMISE(mask.IsActive() == (bar != 0));
    }
  }
  const size_t cells = ownMask ? bar : fieldMask.mask.size();

  Text text;
  for (size_t i = 0; i < keys.size(); ++i) {
    const char16_t key = keys[i];
    const size_t start = i < carets.size() ? carets[i] % (text.size() + 2) : text.size();
    const size_t end = i + 1 < carets.size() ? carets[i + 1] % (text.size() + 2) : start;
    const Text candidate = key == kDelete ? controls::CandidateAfterDelete(text, start, end)
                                          : controls::CandidateAfterChar(text, start, end, key);
    CheckCandidateShape(text, start, end, key, candidate);
    if (mask.TextFitsMask(candidate)) text = candidate;

    // What the field holds fits its mask, no longer than its cells, and
    // can always be taken back from the end.
    FUZZ_PROMISE(mask.TextFitsMask(text));
    FUZZ_PROMISE(!mask.IsActive() || text.size() <= cells);
    if (!text.empty()) FUZZ_PROMISE(mask.TextFitsMask(controls::CandidateAfterChar(text, text.size(), text.size(), kBackspace)));
    if (!ownMask) {
      // A field's text is digits of its format only, so it parses whole.
      for (char16_t c : text) FUZZ_PROMISE(IsDigitOf(c, format));
    }
  }
  return 0;
}
