#pragma once
// Where the dashboard's server listens and the token that guards it.
#include <cstdint>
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

enum class TokenStatus { Ok, Empty, TooShort, BadCharacter };

// The token file's first line, without a byte order mark or trailing blanks:
// at least kMinTokenLength letters, digits or "-._~+/=", so that it travels
// unchanged in a header, a cookie and a query.
TokenStatus ReadToken(std::string_view fileBytes, std::string& token);

}  // namespace tesvar::dashboard
