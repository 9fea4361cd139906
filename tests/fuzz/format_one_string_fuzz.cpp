// The one-parameter formatter for texts from Setting.ini and the device
// libraries: only the first "%s" takes the parameter and "%%" becomes "%";
// every other conversion stays as written. Input: format, NUL, parameter.
#include "fuzz_support.h"

namespace tesvar {
namespace {

// The same rule by other means: cut the format at each "%%", substitute the
// first "%s" of the pieces, and join the pieces with "%".
Text Reference(TextView format, TextView parameter) {
  std::vector<Text> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = format.find(u"%%", start);
    pieces.emplace_back(format.substr(start, at == TextView::npos ? TextView::npos : at - start));
    if (at == TextView::npos) break;
    start = at + 2;
  }
  for (Text& piece : pieces) {
    const size_t at = piece.find(u"%s");
    if (at == Text::npos) continue;
    piece.replace(at, 2, parameter);
    break;
  }
  Text out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.push_back(u'%');
    out += pieces[i];
  }
  return out;
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const Text format = fuzz::DecodeText(input.substr(0, nul));
  const Text parameter = nul == std::string_view::npos ? Text(u"%s%d%n") : fuzz::DecodeText(input.substr(nul + 1));

  const Text out = FormatWithOneString(format, parameter);
  FUZZ_PROMISE(out == Reference(format, parameter));

  // The parameter goes in once, as it is: never itself expanded.
  const Text bare = FormatWithOneString(format, Text());
  FUZZ_PROMISE(out.size() == bare.size() || out.size() == bare.size() + parameter.size());
  FUZZ_PROMISE(bare.size() <= format.size());
  if (format.find(u'%') == Text::npos) FUZZ_PROMISE(out == format);
  return 0;
}
