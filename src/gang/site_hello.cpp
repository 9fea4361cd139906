#include "gang/site_hello.h"

#include "common/utf8_text.h"

namespace tesvar::gang {
namespace {

constexpr char kHello[] = "hello ";
constexpr char kDigits[] = "0123456789abcdef";

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllHex(std::string_view text) {
  for (const char c : text) {
    if (Nibble(c) < 0) return false;
  }
  return !text.empty();
}

// The next space-separated word; empty when there is none.
std::string_view Word(std::string_view& rest) {
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return {};
  const std::string_view word = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return word;
}

Text FolderOf(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Text::npos ? Text() : path.substr(0, slash);
}

Text NameOf(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Text::npos ? path : path.substr(slash + 1);
}

Text Backslashed(Text path) {
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

}  // namespace

std::string SiteHelloLine(const SiteHello& hello) {
  std::string line = kHello;
  for (const uint8_t b : hello.secret) {
    line.push_back(kDigits[b >> 4]);
    line.push_back(kDigits[b & 15]);
  }
  line.push_back(' ');
  std::string handle;
  for (uint64_t v = hello.proofHandle; handle.empty() || v != 0; v >>= 4) handle.insert(handle.begin(), kDigits[v & 15]);
  line += handle + " " + ToUtf8(hello.fingerprint) + " " + ToUtf8(hello.project);
  return line;
}

std::optional<SiteHello> ParseSiteHello(std::string_view line) {
  if (line.size() > kMostHelloBytes || line.substr(0, sizeof kHello - 1) != kHello) return std::nullopt;
  std::string_view rest = line.substr(sizeof kHello - 1);
  const std::string_view secret = Word(rest);
  const std::string_view handle = Word(rest);
  const std::string_view fingerprint = Word(rest);
  if (!AllHex(secret) || secret.size() % 2 != 0 || secret.size() < 2 * kLeastSecretBytes) return std::nullopt;
  if (!AllHex(handle) || handle.size() > 16 || !AllHex(fingerprint) || rest.empty()) return std::nullopt;
  if (rest.find_first_of("\r\n\t") != std::string_view::npos) return std::nullopt;
  SiteHello hello;
  for (size_t i = 0; i < secret.size(); i += 2) {
    hello.secret.push_back(static_cast<uint8_t>(Nibble(secret[i]) << 4 | Nibble(secret[i + 1])));
  }
  for (const char c : handle) hello.proofHandle = hello.proofHandle << 4 | static_cast<uint64_t>(Nibble(c));
  hello.fingerprint = FromUtf8(fingerprint);
  hello.project = FromUtf8(rest);
  return hello;
}

bool SameSecret(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return false;
  uint8_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<uint8_t>(a[i] ^ b[i]);
  return differ == 0;
}

bool SameProduct(const Text& approved, const Text& loaded) {
  return !approved.empty() && !loaded.empty() && EqualsNoCase(approved, loaded);
}

bool IsGangProgram(const Text& peerImage, const Text& ownImage) {
  const Text peer = Backslashed(peerImage);
  const Text own = Backslashed(ownImage);
  if (FolderOf(own).empty() || !EqualsNoCase(FolderOf(peer), FolderOf(own))) return false;
  const Text name = NameOf(peer);
  return EqualsNoCase(name, u"TesvarCmd.exe") || EqualsNoCase(name, u"TesvarGang.exe");
}

}  // namespace tesvar::gang
