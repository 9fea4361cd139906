/*
 * Turns plain bytes into an authenticated Base64 text and back. Encrypt checks the key, derives a
 * MAC key from it, encrypts under a fresh IV, appends the MAC and wraps the result in lines. The
 * way back takes two calls: DecodeMessage undoes the Base64 and checks the frame, and Decrypt then
 * works on that binary message. PlainSizeBound and Decrypt subtract fixed sizes without checking,
 * so they need a message that DecodeMessage accepted. Failures travel as an empty optional, and
 * the CNG providers are opened once and shared by later calls.
 */
#include "olvo/olvo_cipher.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace sim::olvo {

namespace {

// An array of four characters without a terminator, so sizeof gives 4 and the header is 4 + 16 =
// 20 bytes.
constexpr char kMagic[4] = {'O', 'L', 'V', '1'};
constexpr size_t kBlock = 16;
constexpr size_t kMacSize = 32;
constexpr size_t kHeaderSize = sizeof kMagic + kBlock;
constexpr size_t kLineLength = 64;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kMacLabel[] = "Olvo project file MAC";

// Owns one CNG provider handle. A failed open leaves it null, which callers must test through Get
// before use; copying is barred because two owners would close the same handle twice.
class Algorithm {
 public:
  Algorithm(const wchar_t* id, ULONG flags) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, id, nullptr, flags))) handle_ = nullptr;
  }
  ~Algorithm() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Narrows the key to one byte per character. Only '!' to '~' pass, so the result is exactly 16
// bytes, the size of an AES-128 key.
std::optional<std::string> KeyBytes(std::u16string_view key) {
  if (key.size() != kKeyLength) return std::nullopt;
  std::string bytes;
  for (char16_t c : key) {
    if (c <= u' ' || c > u'~') return std::nullopt;
    bytes += static_cast<char>(c);
  }
  return bytes;
}

std::optional<std::string> Hmac(std::string_view key, std::string_view data) {
  // Opened once: a provider costs milliseconds, and a batch saves its project per chip.
  static const Algorithm sha(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!sha.Get()) return std::nullopt;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::string mac(kMacSize, '\0');
  // Each step runs only if the one before it succeeded, and `hash` stays null when creation fails,
  // which is why the destroy call below tests it.
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(sha.Get(), &hash, nullptr, 0,
                                            reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                            static_cast<ULONG>(key.size()), 0)) &&
            BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                          static_cast<ULONG>(data.size()), 0)) &&
            BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(mac.data()), kMacSize, 0));
  if (hash) BCryptDestroyHash(hash);
  return ok ? std::optional<std::string>(mac) : std::nullopt;
}

// Runs one whole AES-CBC operation with PKCS#7 padding in either direction. The IV must be 16
// bytes long.
std::optional<std::string> AesCbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view input) {
  static const Algorithm aes(BCRYPT_AES_ALGORITHM, 0);
  // The chaining mode has to be set on the provider before the key is generated, because the key
  // takes it over from there.
  if (!aes.Get() ||
      !BCRYPT_SUCCESS(BCryptSetProperty(aes.Get(), BCRYPT_CHAINING_MODE,
                                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                        sizeof BCRYPT_CHAIN_MODE_CBC, 0))) {
    return std::nullopt;
  }
  BCRYPT_KEY_HANDLE keyHandle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(aes.Get(), &keyHandle, nullptr, 0,
                                                 reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                                 static_cast<ULONG>(key.size()), 0))) {
    return std::nullopt;
  }
  // CNG takes non-const buffers and overwrites the IV while chaining, so it works on copies.
  std::string ivCopy(iv);
  std::string in(input);
  // Padding adds 1 to 16 bytes, so one extra block is enough: 46 bytes become 48, and 48 become
  // 64. The string is cut to the written size afterwards.
  std::string out(in.size() + kBlock, '\0');
  ULONG written = 0;
  auto* inBytes = reinterpret_cast<PUCHAR>(in.data());
  auto* ivBytes = reinterpret_cast<PUCHAR>(ivCopy.data());
  auto* outBytes = reinterpret_cast<PUCHAR>(out.data());
  NTSTATUS status =
      encrypt ? BCryptEncrypt(keyHandle, inBytes, static_cast<ULONG>(in.size()), nullptr, ivBytes, kBlock, outBytes,
                              static_cast<ULONG>(out.size()), &written, BCRYPT_BLOCK_PADDING)
              : BCryptDecrypt(keyHandle, inBytes, static_cast<ULONG>(in.size()), nullptr, ivBytes, kBlock, outBytes,
                              static_cast<ULONG>(out.size()), &written, BCRYPT_BLOCK_PADDING);
  BCryptDestroyKey(keyHandle);
  if (!BCRYPT_SUCCESS(status)) return std::nullopt;
  out.resize(written);
  return out;
}

// Packs three bytes into 24 bits and emits four characters of 6 bits each. The magic's first three
// bytes "OLV" become "T0xW", so each cipher text starts with that. One leftover byte ends in "==",
// two end in "=".
std::string Base64Lines(std::string_view data) {
  std::string text;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<uint8_t>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= static_cast<uint8_t>(data[i + 2]);
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
    text += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
  }
  std::string lines;
  for (size_t at = 0; at < text.size(); at += kLineLength) {
    // The line feed goes before every line but the first, so the text has no trailing one;
    // CipherTextLength counts on this.
    if (at) lines += '\n';
    lines += text.substr(at, kLineLength);
  }
  return lines;
}

// Gives -1 for characters outside the alphabet, '=' included, so padding in a wrong place is
// rejected by the decoder.
int Base64Value(char16_t c) {
  for (int i = 0; i < 64; ++i) {
    if (static_cast<char16_t>(kAlphabet[i]) == c) return i;
  }
  return -1;
}

// Strict apart from white space: the remaining length must be a multiple of four. Empty text
// decodes to an empty string, which DecodeMessage then refuses as too short.
std::optional<std::string> Base64Decode(std::u16string_view text) {
  std::u16string compact;
  for (char16_t c : text) {
    if (c != u'\r' && c != u'\n' && c != u' ' && c != u'\t') compact += c;
  }
  if (compact.size() % 4 != 0) return std::nullopt;
  std::string data;
  for (size_t i = 0; i < compact.size(); i += 4) {
    bool last = i + 4 == compact.size();
    int pad = (compact[i + 3] == u'=') + (compact[i + 2] == u'=');
    // Padding may stand only in the last group, and there only as "=" or "==" at its end; a group
    // like "AB=C" is refused.
    if (pad && !last) return std::nullopt;
    if (compact[i + 2] == u'=' && compact[i + 3] != u'=') return std::nullopt;
    uint32_t n = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      int v = Base64Value(compact[i + k]);
      if (v < 0) return std::nullopt;
      n |= static_cast<uint32_t>(v) << (18 - 6 * k);
    }
    data += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) data += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) data += static_cast<char>(n & 0xFF);
  }
  return data;
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not show where two MACs differ.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// For 46 bytes: 20 + 48 + 32 = 100 raw bytes, 136 Base64 characters and 2 line feeds, 138 in all.
// It must match what Encrypt produces, since Init sizes the caller's buffer from it.
size_t CipherTextLength(size_t plainSize) {
  size_t raw = kHeaderSize + (plainSize / kBlock + 1) * kBlock + kMacSize;
  size_t base64 = (raw + 2) / 3 * 4;
  return base64 + (base64 - 1) / kLineLength;
}

std::optional<std::string> Encrypt(std::string_view plain, std::u16string_view key) {
  std::optional<std::string> aesKey = KeyBytes(key);
  if (!aesKey) return std::nullopt;
  std::optional<std::string> macKey = Hmac(*aesKey, kMacLabel);
  // A new random IV per call makes the same text encrypt differently each time.
  std::string iv(kBlock, '\0');
  if (!macKey || !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(iv.data()), kBlock,
                                                 BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return std::nullopt;
  }
  std::optional<std::string> body = AesCbc(true, *aesKey, iv, plain);
  if (!body) return std::nullopt;
  std::string message = std::string(kMagic, sizeof kMagic) + iv + *body;
  std::optional<std::string> mac = Hmac(*macKey, message);
  if (!mac) return std::nullopt;
  return Base64Lines(message + *mac);
}

std::optional<std::string> DecodeMessage(std::u16string_view cipherText) {
  std::optional<std::string> message = Base64Decode(cipherText);
  // The smallest message is 20 + 16 + 32 = 68 bytes. The size test comes first because the
  // unsigned subtraction after it would wrap for a shorter one.
  if (!message || message->size() < kHeaderSize + kBlock + kMacSize ||
      (message->size() - kHeaderSize - kMacSize) % kBlock != 0 ||
      message->compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  return message;
}

// A 100-byte message gives 48, while its plain text has 32 to 47 bytes, since padding takes at
// least one.
size_t PlainSizeBound(const std::string& message) { return message.size() - kHeaderSize - kMacSize; }

std::optional<std::string> Decrypt(const std::string& message, std::u16string_view key) {
  std::optional<std::string> aesKey = KeyBytes(key);
  if (!aesKey) return std::nullopt;
  std::optional<std::string> macKey = Hmac(*aesKey, kMacLabel);
  if (!macKey) return std::nullopt;
  // The MAC covers everything before its own 32 bytes, so a changed magic, IV or body is noticed.
  std::string_view signedPart = std::string_view(message).substr(0, message.size() - kMacSize);
  std::optional<std::string> mac = Hmac(*macKey, signedPart);
  if (!mac || !SameBytes(*mac, std::string_view(message).substr(signedPart.size()))) return std::nullopt;
  return AesCbc(false, *aesKey, signedPart.substr(sizeof kMagic, kBlock), signedPart.substr(kHeaderSize));
}

}  // namespace sim::olvo
