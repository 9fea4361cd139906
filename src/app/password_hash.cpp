/*
 * Turns a password into one line of text holding scheme, iteration count, salt and hash, and
 * checks later entries by deriving again with the stored values. Derivation and random bytes come
 * in through IPasswordCrypto. A failed derivation counts as no match, and a malformed line yields
 * no hash at all.
 */
#include "app/password_hash.h"

#include "common/utf8_text.h"

namespace tesvar {

namespace {
constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t bytes) {
  // Testing the length first keeps text[i + 1] in range below and fixes the size of the result.
  // Upper-case digits are refused, as Hex writes lower case.
  if (text.size() != 2 * bytes) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return out;
}

// Empty pieces are kept, so "a$" gives two parts; the count of four in ParsePasswordHash relies on
// this.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}
}  // namespace

NewPasswordCheck CheckNewPassword(TextView password) {
  if (password.empty()) return NewPasswordCheck::Empty;
  if (password.size() > kPasswordMaxLength) return NewPasswordCheck::TooLong;
  return NewPasswordCheck::Ok;
}

std::string FormatPasswordHash(const PasswordHash& hash) {
  return std::string(kScheme) + "$" + std::to_string(hash.iterations) + "$" + Hex(hash.salt) + "$" + Hex(hash.hash) +
         "\r\n";
}

std::optional<PasswordHash> ParsePasswordHash(std::string_view text) {
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
  const std::vector<std::string_view> parts = SplitAt(text, '$');
  // Nine digits at most keep the number within 999999999, which fits uint32_t, so the loop below
  // needs no overflow test.
  if (parts.size() != 4 || parts[0] != kScheme || parts[1].empty() || parts[1].size() > 9) return std::nullopt;
  uint32_t iterations = 0;
  for (const char c : parts[1]) {
    if (c < '0' || c > '9') return std::nullopt;
    iterations = iterations * 10 + static_cast<uint32_t>(c - '0');
  }
  // Fewer rounds than the station ever writes means the file was edited.
  if (iterations < kPasswordIterations) return std::nullopt;
  std::optional<std::vector<uint8_t>> salt = FromHex(parts[2], kPasswordSaltBytes);
  std::optional<std::vector<uint8_t>> hash = FromHex(parts[3], kPasswordHashBytes);
  if (!salt || !hash) return std::nullopt;
  return PasswordHash{iterations, std::move(*salt), std::move(*hash)};
}

std::optional<PasswordHash> HashNewPassword(IPasswordCrypto& crypto, TextView password) {
  PasswordHash made;
  made.iterations = kPasswordIterations;
  if (!crypto.Random(kPasswordSaltBytes, made.salt)) return std::nullopt;
  std::string utf8 = ToUtf8(password);
  const bool derived = crypto.Derive(utf8, made.salt, made.iterations, kPasswordHashBytes, made.hash);
  std::fill(utf8.begin(), utf8.end(), '\0');
  if (!derived) return std::nullopt;
  return made;
}

bool PasswordMatches(IPasswordCrypto& crypto, const PasswordHash& stored, TextView password) {
  std::string utf8 = ToUtf8(password);
  std::vector<uint8_t> derived;
  // Salt and iterations come from the stored hash, not from the current constants, so a line
  // written with a higher count still matches.
  const bool ok = crypto.Derive(utf8, stored.salt, stored.iterations, stored.hash.size(), derived);
  std::fill(utf8.begin(), utf8.end(), '\0');
  if (!ok || derived.size() != stored.hash.size()) return false;
  // Collects the differing bits of all bytes instead of stopping at the first mismatch, so the
  // time taken does not tell how many leading bytes agreed.
  uint8_t difference = 0;
  for (size_t i = 0; i < derived.size(); ++i) difference |= static_cast<uint8_t>(derived[i] ^ stored.hash[i]);
  return difference == 0;
}

}  // namespace tesvar
