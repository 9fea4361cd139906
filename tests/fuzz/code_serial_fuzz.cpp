// Manufacturer code and serial number texts: parse, print, normalise,
// convert between formats and step on after a success.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "project/code_serial.h"

namespace tesvar {
namespace {

bool IsCanonical(TextView printed, int32_t format) {
  if (printed.empty() || (printed.size() > 1 && printed.front() == u'0')) return false;
  const TextView digits = IsHexFormat(format) ? TextView(u"0123456789ABCDEF") : TextView(u"0123456789");
  return printed.find_first_not_of(digits) == TextView::npos;
}

int32_t FormatOf(uint8_t choice) {
  static constexpr int32_t kFormats[] = {kHexFormat, kDecimalFormat, 2, -1};
  return kFormats[choice % 4];
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider provider(data, size);
  const auto choice = provider.ConsumeIntegral<uint8_t>();
  const auto field = (choice & 1) ? IdField::Serial : IdField::Code;
  const int32_t format = FormatOf(choice >> 1);
  const int32_t otherFormat = FormatOf(choice >> 3);
  const uint64_t draws = provider.ConsumeIntegral<uint64_t>();
  const Text text = fuzz::DecodeText(provider.ConsumeRemainingBytesAsString());

  // Printing a parsed value gives its canonical text, which parses back.
  const uint64_t value = ParseFieldValue(text, format);
  const Text printed = PrintFieldValue(value, format);
  FUZZ_PROMISE(IsCanonical(printed, format));
  FUZZ_PROMISE(ParseFieldValue(printed, format) == value);
  FUZZ_PROMISE(PrintFieldValue(ParseFieldValue(printed, format), format) == printed);

  // After normalisation the field never holds a value above its range, and
  // a text left alone is one that prints back to itself.
  const std::optional<Text> replacement = NormalisedFieldText(field, text, format);
  const Text normalised = replacement.value_or(text);
  FUZZ_PROMISE(ParseFieldValue(normalised, format) <= MaxFieldValue(field));
  if (replacement) FUZZ_PROMISE(*replacement == PrintFieldValue(MaxFieldValue(field), format));
  if (field == IdField::Serial) FUZZ_PROMISE(ParseFieldValue(normalised, format) <= 268435455u);
  FUZZ_PROMISE(!NormalisedFieldText(field, normalised, format));

  // A format change keeps the value (the serial number its low 32 bits).
  const Text converted = ConvertedFieldText(field, text, format, otherFormat);
  if (text.empty()) {
    FUZZ_PROMISE(converted.empty());
  } else {
    const uint64_t kept = field == IdField::Serial ? static_cast<uint32_t>(value) : value;
    FUZZ_PROMISE(IsCanonical(converted, otherFormat) && ParseFieldValue(converted, otherFormat) == kept);
  }

  // The successor stays in the serial range and is the plain successor
  // below its top.
  const uint64_t next = SerialSuccessor(value);
  FUZZ_PROMISE(next <= kMaxSerialNumber);
  FUZZ_PROMISE(value < kMaxSerialNumber ? next == value + 1 : next == 0);
  for (const bool autoIncrement : {false, true}) {
    const Text after = SerialTextAfterSuccess(normalised, format, autoIncrement);
    const uint64_t start = ParseFieldValue(normalised, format);
    FUZZ_PROMISE(IsCanonical(after, format));
    FUZZ_PROMISE(ParseFieldValue(after, format) == (autoIncrement ? SerialSuccessor(start) : start));
  }

  // A random code of any draws prints canonically in the field's format.
  int drawn = 0;
  const Text randomCode = RandomManufacturerCode(format, [&] { return static_cast<int>((draws >> (8 * drawn++)) & 0xFF); });
  FUZZ_PROMISE(drawn == 8 && IsCanonical(randomCode, format) && ParseFieldValue(randomCode, format) == draws);
  return 0;
}
