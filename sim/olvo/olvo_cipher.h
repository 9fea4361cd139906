#pragma once
// The cipher of Olvo.dll: AES-128-CBC with a random IV, authenticated by
// HMAC-SHA256 (encrypt, then MAC), through the platform's CNG API. The cipher
// text is Base64 in lines of 64 characters joined by LF:
//   "OLV1" | IV (16) | AES-CBC, PKCS#7 padded | HMAC-SHA256 of all before (32)
// The AES key is the 16 key characters; the MAC key is derived from them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sim::olvo {

inline constexpr size_t kKeyLength = 16;

// Exact length of the cipher text for `plainSize` bytes of plain text.
size_t CipherTextLength(size_t plainSize);
// Nothing when the key is not 16 printable ASCII characters or CNG fails.
std::optional<std::string> Encrypt(std::string_view plain, std::u16string_view key);

// The binary message inside a cipher text; line ends, spaces and tabs are
// ignored. Nothing when it is not Base64 of a message of plausible size.
std::optional<std::string> DecodeMessage(std::u16string_view cipherText);
// Upper bound of the plain text's size of a decoded message.
size_t PlainSizeBound(const std::string& message);
// Nothing for a wrong key or a damaged message: nothing is decrypted before
// the MAC has been checked.
std::optional<std::string> Decrypt(const std::string& message, std::u16string_view key);

}  // namespace sim::olvo
