// Counts read from the registry profile: any text reads as the 32-bit C
// runtime's strtoul would read it, and every count written reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdlib>

#include "app/profile_values.h"
#include "fuzz_support.h"

namespace tesvar {
namespace {

// The 32-bit strtoul from the host's 64-bit strtoull: a magnitude beyond
// 32 bits saturates, a minus sign negates modulo 2^32.
uint32_t ReferenceStrtoul(TextView text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c == 0 || c >= 0x80 ? 'x' : static_cast<char>(c));
  const char* p = narrow.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
  if (*digits < '0' || *digits > '9') return 0;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits, nullptr, 10);
  if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
  const auto m32 = static_cast<uint32_t>(magnitude);
  return negative ? 0u - m32 : m32;
}

}  // namespace
}  // namespace tesvar

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesvar;
  FuzzedDataProvider provider(data, size);
  const auto count = provider.ConsumeIntegral<uint32_t>();
  const Text text = fuzz::DecodeText(provider.ConsumeRemainingBytesAsString());

  const uint32_t parsed = ParseProfileCount(text);
  FUZZ_PROMISE(parsed == ReferenceStrtoul(text));
  FUZZ_PROMISE(ParseProfileCount(FormatCount(parsed)) == parsed);
  FUZZ_PROMISE(ParseProfileCount(FormatCount(count)) == count);
  return 0;
}
