// Olvo.dll stand-in: a real cipher for project files. Init takes the text and
// the direction and tells the output size; DoAes or DeAes then does the work
// with the key into the caller's buffer.
#include <windows.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "common/sim_export.h"
#include "devices/cipher_abi.h"
#include "olvo/olvo_cipher.h"

using namespace tesvar::devices;

SIM_EXPORT int32_t TESVAR_DEVCALL Init(const char16_t* input, int32_t value, int32_t direction);
SIM_EXPORT int32_t TESVAR_DEVCALL DoAes(const char16_t* key, char* output);
SIM_EXPORT int32_t TESVAR_DEVCALL DeAes(const char16_t* key, char* output);

static_assert(std::is_same_v<decltype(&Init), Olvo_Init_t>);
static_assert(std::is_same_v<decltype(&DoAes), Olvo_DoAes_t>);
static_assert(std::is_same_v<decltype(&DeAes), Olvo_DeAes_t>);

namespace {

// What Init prepared for the next DoAes or DeAes; one call uses it up.
struct Pending {
  bool active = false;
  int32_t direction = 0;
  std::string bytes;  // plain text in the ANSI code page, or the decoded message
  size_t outputSize = 0;
};

std::mutex g_mutex;
Pending g_pending;

std::string AnsiText(const char16_t* text) {
  int length = static_cast<int>(std::char_traits<char16_t>::length(text));
  if (length == 0) return {};
  auto* wide = reinterpret_cast<const wchar_t*>(text);
  int n = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), n, nullptr, nullptr);
  return out;
}

Pending Take(int32_t direction) {
  Pending taken;
  std::swap(taken, g_pending);
  if (!taken.active || taken.direction != direction) taken.active = false;
  return taken;
}

int32_t Deliver(const std::optional<std::string>& text, const Pending& pending, char* output) {
  if (!text || text->size() >= pending.outputSize) return 0;
  std::memcpy(output, text->data(), text->size());
  output[text->size()] = '\0';
  return 1;
}

}  // namespace

int32_t TESVAR_DEVCALL Init(const char16_t* input, int32_t value, int32_t direction) {
  std::lock_guard lock(g_mutex);
  g_pending = Pending{};
  if (!input || value != kCipherInitValue) return 0;
  Pending next;
  next.direction = direction;
  if (direction == kCipherEncrypt) {
    next.bytes = AnsiText(input);
    next.outputSize = sim::olvo::CipherTextLength(next.bytes.size()) + 1;
  } else if (direction == kCipherDecrypt) {
    std::optional<std::string> message = sim::olvo::DecodeMessage(input);
    if (!message) return 0;
    next.bytes = std::move(*message);
    next.outputSize = sim::olvo::PlainSizeBound(next.bytes) + 1;
  } else {
    return 0;
  }
  if (next.outputSize > INT32_MAX) return 0;
  next.active = true;
  g_pending = std::move(next);
  return static_cast<int32_t>(g_pending.outputSize);
}

int32_t TESVAR_DEVCALL DoAes(const char16_t* key, char* output) {
  std::lock_guard lock(g_mutex);
  Pending pending = Take(kCipherEncrypt);
  if (!pending.active || !key || !output) return 0;
  return Deliver(sim::olvo::Encrypt(pending.bytes, key), pending, output);
}

int32_t TESVAR_DEVCALL DeAes(const char16_t* key, char* output) {
  std::lock_guard lock(g_mutex);
  Pending pending = Take(kCipherDecrypt);
  if (!pending.active || !key || !output) return 0;
  return Deliver(sim::olvo::Decrypt(pending.bytes, key), pending, output);
}
