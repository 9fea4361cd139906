#pragma once
// Where the dashboard's server listens and the token that guards it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tesvar::dashboard {

inline constexpr char kDefaultListenHost[] = "127.0.0.1";
inline constexpr uint16_t kDefaultListenPort = 8470;
inline constexpr size_t kMinTokenLength = 16;

struct ListenAddress {
  std::string host = kDefaultListenHost;  // dotted IPv4
  uint16_t port = kDefaultListenPort;
};

// "ADDRESS:PORT" with a dotted IPv4 address and a port 1..65535.
bool ParseListenAddress(std::string_view text, ListenAddress& address);

// Only 127.0.0.1 serves without a token.
bool IsLoopback(const ListenAddress& address);

// What `serve --new-token` draws: 256 random bits.
inline constexpr size_t kNewTokenBytes = 32;

enum class TokenStatus { Ok, Empty, TooShort, BadCharacter, Weak };

// The token file's first line, without a byte order mark or trailing blanks:
// at least kMinTokenLength letters, digits or "-._~+/=", so that it travels
// unchanged in a header, a cookie and a query, and not one that is guessed
// first: a few characters, or a short run of them repeated.
TokenStatus ReadToken(std::string_view fileBytes, std::string& token);

// A token of random bytes: base64url without padding, which the token's
// characters allow.
std::string TokenText(std::span<const uint8_t> randomBytes);

}  // namespace tesvar::dashboard
