#include "dashboard/serve_options.h"

namespace tesvar::dashboard {

namespace {

// Five digits at most keep the value within 99999, so it cannot overflow. Leading zeros are
// refused, which leaves each number one spelling; `value` may be changed even when the result is
// false.
bool ParseNumber(std::string_view text, uint32_t max, uint32_t& value) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= max;
}

bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~+/=").find(c) != std::string_view::npos;
}

// Fewer different characters than this, or a run that repeats itself
// through the token, leave far fewer tokens to try than its length says.
constexpr size_t kMinDifferentCharacters = 4;

bool IsWeakToken(std::string_view token) {
  bool seen[256] = {};
  size_t different = 0;
  for (char c : token) {
    if (!seen[static_cast<unsigned char>(c)]) ++different;
    seen[static_cast<unsigned char>(c)] = true;
  }
  if (different < kMinDifferentCharacters) return true;
  for (size_t period = 1; period <= token.size() / 2; ++period) {
    if (token.substr(period) == token.substr(0, token.size() - period)) return true;
  }
  return false;
}

}  // namespace

bool ParseListenAddress(std::string_view text, ListenAddress& address) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  uint32_t port = 0;
  if (!ParseNumber(text.substr(colon + 1), 65535, port) || port == 0) return false;
  std::string_view host = text.substr(0, colon);
  for (int part = 0; part < 4; ++part) {
    const size_t dot = host.find('.');
    // The first three parts must be followed by a dot and the fourth must not, so "1.2.3" and
    // "1.2.3.4.5" both fail.
    if ((part < 3) == (dot == std::string_view::npos)) return false;
    uint32_t byte = 0;
    if (!ParseNumber(host.substr(0, dot), 255, byte)) return false;
    host = part < 3 ? host.substr(dot + 1) : std::string_view();
  }
  address.host = std::string(text.substr(0, colon));
  address.port = static_cast<uint16_t>(port);
  return true;
}

bool IsLoopback(const ListenAddress& address) { return address.host == kDefaultListenHost; }

TokenStatus ReadToken(std::string_view bytes, std::string& token) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\t')) bytes.remove_suffix(1);
  if (bytes.empty()) return TokenStatus::Empty;
  for (char c : bytes) {
    if (!IsTokenCharacter(c)) return TokenStatus::BadCharacter;
  }
  if (bytes.size() < kMinTokenLength) return TokenStatus::TooShort;
  if (IsWeakToken(bytes)) return TokenStatus::Weak;
  token = std::string(bytes);
  return TokenStatus::Ok;
}

std::string TokenText(std::span<const uint8_t> bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text.push_back(kDigits[(bits >> count) & 0x3F]);
    }
  }
  if (count > 0) text.push_back(kDigits[(bits << (6 - count)) & 0x3F]);
  return text;
}

}  // namespace tesvar::dashboard
