#include "project/win/settings_file.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "project/win/cipher_library.h"
#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

// Project files store their text in Traditional Chinese, whatever the
// machine's ANSI code page; the cipher library itself speaks the ANSI one.
constexpr UINT kStoredTextCodePage = 950;

std::optional<std::string> ReadWholeFile(const Text& path) {
  // Other readers may share the file, but the open fails while someone holds it for writing.
  const HANDLE handle = CreateFileW(wnd::W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const wnd::ScopedHandle file(handle);
  std::string content;
  char chunk[4096];
  DWORD got = 0;
  // ReadFile reports the end of the file as a success with 0 bytes, which ends the loop; a failed
  // read discards the chunks already gathered.
  do {
    if (!ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
    content.append(chunk, got);
  } while (got != 0);
  return content;
}

// An existing file is emptied by the open itself, before the first byte is written. With flush
// set, the call succeeds only once the data has been pushed to the disk.
bool WriteWholeFile(const Text& path, const std::string& content, bool flush = false) {
  const HANDLE handle =
      CreateFileW(wnd::W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const wnd::ScopedHandle file(handle);
  DWORD written = 0;
  return WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size() && (!flush || FlushFileBuffers(file.Get()));
}

// The file's bytes as the cipher stores them; nothing when encryption fails.
std::optional<std::string> StoredContent(const SettingsDocument& document, const Text& key) {
  // The header goes in front unencrypted; a document without lines is stored as these three bytes
  // alone.
  std::string content(document.header.begin(), document.header.end());
  const Text plainText = JoinPlainText(document.lines);
  if (!plainText.empty()) {
    const CipherResult cipher = CipherEncrypt(plainText, key);
    if (cipher.code != kCipherOk) return std::nullopt;
    // The library's output is widened from the ANSI code page first, because the file's code page
    // may be a different one.
    const Text stored = ReplaceAll(wnd::FromCodePage(cipher.text, CP_ACP), u"\n", u"\r\n");
    const std::string storedBytes = wnd::ToCodePage(stored, kStoredTextCodePage);
    // A conversion that failed outright must not pass for an empty file.
    if (!stored.empty() && storedBytes.empty()) return std::nullopt;
    content += storedBytes;
  }
  return content;
}

}  // namespace

bool LoadIniLines(SettingsDocument& document, const Text& path, const Text& key) {
  document.Clear();
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return false;
  // A shorter file fills what it can: 2 bytes set two header bytes, the third stays 0 and no text
  // remains to decrypt.
  const size_t headerSize = std::min(bytes->size(), document.header.size());
  std::copy_n(bytes->begin(), headerSize, document.header.begin());

  const Text cipherText =
      AssembleCipherText(wnd::FromCodePage(bytes->data() + headerSize, bytes->size() - headerSize, kStoredTextCodePage));
  // Returns before the cipher is called, so a file with only a header loads even without the
  // library.
  if (cipherText.empty()) return true;
  const CipherResult plain = CipherDecrypt(cipherText, key);
  if (plain.code != kCipherOk) return false;
  // Reached only after a successful decryption; until then the lines stay as empty as Clear left
  // them.
  document.lines = SplitPlainText(wnd::FromCodePage(plain.text, CP_ACP));
  return true;
}

bool SaveIniLines(const SettingsDocument& document, const Text& path, const Text& key) {
  const std::optional<std::string> content = StoredContent(document, key);
  return content && WriteWholeFile(path, *content);
}

bool SaveIniLinesReplacing(const SettingsDocument& document, const Text& path, const Text& key) {
  const std::optional<std::string> content = StoredContent(document, key);
  if (!content) return false;
  // Two processes saving one project each write their own file.
  const Text temporary = path + u".saving." + LowerHexText(GetCurrentProcessId()) + u"." +
                         LowerHexText(static_cast<uint32_t>(std::random_device()()));
  // Flushed before the move, so the new content is on the disk before the path refers to it.
  if (!WriteWholeFile(temporary, *content, true)) {
    DeleteFileW(wnd::W(temporary));
    return false;
  }
  // The temporary name only extends the path, so both lie in one folder and the move needs no copy
  // between volumes.
  if (MoveFileExW(wnd::W(temporary), wnd::W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(wnd::W(temporary));
  return false;
}

}  // namespace tesvar
