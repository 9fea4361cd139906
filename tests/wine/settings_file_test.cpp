// Project-file container on disk, with the simulated Olvo.dll found through
// the extra library search folder as the project flows set it.
#include "project/win/settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "project/win/cipher_library.h"
#include "project/win/scoped_dll_directory.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

using Lines = std::vector<Text>;

// Saves and loads project files through SaveIniLines and LoadIniLines, and calls CipherEncrypt and
// CipherDecrypt directly. A file is three plain header bytes followed by cipher text in printable
// lines. ScopedDllDirectory decides which library a call finds: the simulated one, none in the
// empty folder, or one without the cipher exports in the fake folder. Most checks start from
// SavedFile's bytes or from a Stale document, so that anything a call wrongly changes or leaves
// behind shows up.
constexpr char16_t kKey[] = u"t3stk3y0b4nch9z2";
// As long as kKey, so a refusal comes from the key's content and not from its length.
constexpr char16_t kOtherKey[] = u"0therk3ya8b7c6d5";

Text EnvironmentValue(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  // The call returns 0 for an unset variable, and the size it needs when the buffer is too small;
  // both cases give empty text instead of a cut path.
  return n > 0 && n < MAX_PATH ? wnd::FromW(value, n) : Text();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const Text& path) {
  std::ifstream in(wnd::W(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const Text& path, const std::string& bytes) {
  std::ofstream out(wnd::W(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Built from the range and not from a C string, so zero bytes in the header are kept.
std::string HeaderBytes(const FileHeader& header) { return std::string(header.begin(), header.end()); }

// What a line becomes after a trip through the cipher library's 8-bit text:
// characters outside the ANSI code page cannot survive it.
Text AnsiImage(const Text& line) { return wnd::FromCodePage(wnd::ToCodePage(line)); }

// The stored cipher text is printable, with CR LF as its only line end;
// gives the offset of the first byte that breaks this.
size_t FirstUnexpectedStoredByte(const std::string& body) {
  for (size_t i = 0; i < body.size(); ++i) {
    const char ch = body[i];
    // A CR needs an LF after it and an LF needs a CR before it. "AB\r\nC" passes, while "AB\nC"
    // gives offset 2. Bytes above 0x7E fail whether char is signed or not.
    const bool ok = ch == '\r'   ? i + 1 < body.size() && body[i + 1] == '\n'
                    : ch == '\n' ? i > 0 && body[i - 1] == '\r'
                                 : ch >= 0x20 && ch <= 0x7E;
    if (!ok) return i;
  }
  return std::string::npos;
}

// GetModuleHandleW neither loads the library nor adds a reference, so asking does not change the
// answer.
bool CipherLibraryLoaded() { return GetModuleHandleW(wnd::W(Text(kCipherLibraryFile))) != nullptr; }

class SettingsFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    simFolder_ = ReplaceAll(EnvironmentValue(L"TESVAR_SIM_ZSYSTEM"), u"/", u"\\");
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // the simulated library.
    ASSERT_FALSE(simFolder_.empty()) << "TESVAR_SIM_ZSYSTEM names the simulated libraries' folder";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two runs at the same time out of each other's files.
    work_ = wnd::FromW(temp) + u"tesvar_settings_file_" + DecimalText(static_cast<int32_t>(GetCurrentProcessId()));
    emptyFolder_ = work_ + u"\\empty";
    fakeFolder_ = work_ + u"\\fake";
    path_ = work_ + u"\\project.wqf";
    // work_ comes first because CreateDirectoryW makes one level only and the other two folders
    // lie inside it.
    for (const Text* folder : {&work_, &emptyFolder_, &fakeFolder_}) CreateDirectoryW(wnd::W(*folder), nullptr);
    // A library of that name without the cipher exports.
    ASSERT_TRUE(CopyFileW(wnd::W(simFolder_ + u"\\Ordalis.dll"), wnd::W(fakeFolder_ + u"\\Olvo.dll"), FALSE));
  }
  void TearDown() override {
    DeleteFileW(wnd::W(path_));
    DeleteFileW(wnd::W(fakeFolder_ + u"\\Olvo.dll"));
    // work_ goes last, since RemoveDirectoryW removes only an empty folder.
    for (const Text* folder : {&emptyFolder_, &fakeFolder_, &work_}) RemoveDirectoryW(wnd::W(*folder));
  }

  // A file saved with the simulated library and the test key.
  std::string SavedFile(const FileHeader& header, const Lines& lines) {
    // Ends with this method, so the caller has to set the folder its own load is to use.
    const ScopedDllDirectory system(simFolder_);
    SettingsDocument doc;
    doc.header = header;
    doc.lines = lines;
    // An ASSERT cannot be used in a function that returns a value, so a failed save is reported
    // here and the caller goes on with whatever the file holds.
    EXPECT_TRUE(SaveIniLines(doc, path_, kKey));
    return ReadBytes(path_);
  }

  // A document that a load must replace completely.
  static SettingsDocument Stale() {
    SettingsDocument doc;
    doc.header = {0x5A, 0x5A, 0x5A};
    doc.lines = {u"[Stale]", u"x = 1"};
    return doc;
  }

  Text simFolder_;
  Text work_;
  Text emptyFolder_;
  Text fakeFolder_;
  Text path_;
};

// Blanks around the text, tabs, a comment and two empty lines at the end are here because a load
// must give lines back exactly as written, without tidying them.
const Lines kProjectLines = {u"; station project", u"[Setting]", u"ManufacturerCode = 00A1B2C3D4E5F607",
                             u"SerialNumber = 1", u"", u"[Vendor]", u"  note=kept as written  ", u"\tTab\t= x",
                             u"", u""};

TEST_F(SettingsFileTest, LinesAndHeaderSurviveASaveAndALoad) {
  const struct {
    const char* what;
    FileHeader header;
    Lines lines;
  } cases[] = {
      {"project with comments, empty lines and an unknown section", {0x01, 0x02, 0x03}, kProjectLines},
      {"header bytes of any value", {0xFF, 0x00, 0x0A}, {u"[Setting]", u"a = 1"}},
      {"one empty line", {0x00, 0x00, 0x00}, {u""}},
      {"long text over several cipher lines", {0x10, 0x20, 0x30}, Lines(40, u"Key = value with = signs")},
  };
  for (const auto& c : cases) {
    const std::string bytes = SavedFile(c.header, c.lines);
    // Must stop the test when it fails: substr(3) below throws on a string shorter than three
    // bytes.
    ASSERT_GE(bytes.size(), 3u) << c.what;
    EXPECT_EQ(bytes.substr(0, 3), HeaderBytes(c.header)) << c.what;
    const std::string body = bytes.substr(3);
    // Holds for the single empty line too: one empty line is still encrypted, unlike a document
    // with no lines, which is stored as the header alone.
    EXPECT_FALSE(body.empty()) << c.what;
    EXPECT_EQ(FirstUnexpectedStoredByte(body), std::string::npos) << c.what;

    const ScopedDllDirectory system(simFolder_);
    SettingsDocument loaded = Stale();
    EXPECT_TRUE(LoadIniLines(loaded, path_, kKey)) << c.what;
    EXPECT_EQ(loaded.header, c.header) << c.what;
    EXPECT_EQ(loaded.lines, c.lines) << c.what;
    // The library folder is still set here, so this shows that the load itself released the
    // library.
    EXPECT_FALSE(CipherLibraryLoaded()) << c.what;
  }
}

TEST_F(SettingsFileTest, ChineseTextsTravelInTheAnsiCodePage) {
  const Lines written = {u"[Setting]", u"Name = 設定 值", u"Label = Café"};
  SavedFile({1, 2, 3}, written);
  const ScopedDllDirectory system(simFolder_);
  SettingsDocument loaded;
  ASSERT_TRUE(LoadIniLines(loaded, path_, kKey));
  ASSERT_EQ(loaded.lines.size(), written.size());
  // Compared with the code page's image of the line, so the test holds on any ANSI code page: a
  // character it lacks is replaced alike on both sides.
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(loaded.lines[i], AnsiImage(written[i])) << i;
}

TEST_F(SettingsFileTest, FileWithoutCipherTextLoadsWithNoLines) {
  // Header bytes the file does not have read as zero, so the single byte 7F gives 7F 00 00. The
  // two-byte case passes its length because a C string would end at the zero byte.
  const struct {
    const char* what;
    std::string bytes;
    FileHeader header;
  } cases[] = {
      {"empty file", "", {0, 0, 0}},
      {"one byte", "\x7F", {0x7F, 0, 0}},
      {"two bytes", std::string("\x01\x00", 2), {0x01, 0, 0}},
      {"three bytes", "\xAA\xBB\xCC", {0xAA, 0xBB, 0xCC}},
      {"line ends only", "\x01\x02\x03\r\n\r\n\n", {0x01, 0x02, 0x03}},
  };
  // No library is needed: nothing is decrypted.
  const ScopedDllDirectory noLibrary(emptyFolder_);
  for (const auto& c : cases) {
    WriteBytes(path_, c.bytes);
    SettingsDocument loaded = Stale();
    EXPECT_TRUE(LoadIniLines(loaded, path_, kKey)) << c.what;
    EXPECT_EQ(loaded.header, c.header) << c.what;
    EXPECT_TRUE(loaded.lines.empty()) << c.what;
  }
}

TEST_F(SettingsFileTest, LineBreaksInTheStoredCipherTextDoNotMatter) {
  const std::string saved = SavedFile({9, 8, 7}, kProjectLines);
  std::string flat;
  for (const char ch : saved.substr(3)) {
    if (ch != '\r' && ch != '\n') flat.push_back(ch);
  }
  const auto broken = [&flat](size_t every, const std::string& lineEnd) {
    std::string out;
    // substr stops at the end of the text, so 20 characters in parts of 7 give 7, 7 and 6, each
    // followed by the line end.
    for (size_t i = 0; i < flat.size(); i += every) out += flat.substr(i, every) + lineEnd;
    return out;
  };
  // Loading is more lenient than saving: bare LF and empty lines are accepted, though a save
  // writes CR LF only.
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"no line ends", flat},
      {"CR LF every 7 characters", broken(7, "\r\n")},
      {"LF every 5 characters", broken(5, "\n")},
      {"empty lines between parts", "\r\n\r\n" + broken(11, "\r\n\r\n\n")},
  };
  const ScopedDllDirectory system(simFolder_);
  for (const auto& c : cases) {
    WriteBytes(path_, saved.substr(0, 3) + c.body);
    SettingsDocument loaded = Stale();
    EXPECT_TRUE(LoadIniLines(loaded, path_, kKey)) << c.what;
    EXPECT_EQ(loaded.lines, kProjectLines) << c.what;
  }
}

TEST_F(SettingsFileTest, CipherCallsReportWhatFailed) {
  const struct {
    const char* what;
    const Text* folder;
    // A missing library gives the same code in both directions, a missing export one code for each
    // direction.
    uint32_t decryptCode;
    uint32_t encryptCode;
  } cases[] = {
      {"no library", &emptyFolder_, kCipherLibraryNotLoaded, kCipherLibraryNotLoaded},
      {"library without the cipher exports", &fakeFolder_, kDecryptExportMissing, kEncryptExportMissing},
  };
  for (const auto& c : cases) {
    const ScopedDllDirectory folder(*c.folder);
    const CipherResult decrypted = CipherDecrypt(u"QUJD", kKey);
    const CipherResult encrypted = CipherEncrypt(u"a\n", kKey);
    EXPECT_EQ(decrypted.code, c.decryptCode) << c.what;
    EXPECT_EQ(encrypted.code, c.encryptCode) << c.what;
    EXPECT_TRUE(decrypted.text.empty() && encrypted.text.empty()) << c.what;
    // In the second case a library was found and then rejected, and it must be released on that
    // path as well.
    EXPECT_FALSE(CipherLibraryLoaded()) << c.what;
  }

  const ScopedDllDirectory system(simFolder_);
  const CipherResult encrypted = CipherEncrypt(u"[Setting]\na = 1\n", kKey);
  ASSERT_EQ(encrypted.code, kCipherOk);
  // Encryption returns 8-bit text while decryption takes Text, so the result is widened through
  // the code page between the two calls.
  const CipherResult decrypted = CipherDecrypt(wnd::FromCodePage(encrypted.text), kKey);
  EXPECT_EQ(decrypted.code, kCipherOk);
  EXPECT_EQ(decrypted.text, "[Setting]\na = 1\n");
  // Only DoAes and DeAes see the key, so a key the library refuses fails there.
  EXPECT_EQ(CipherDecrypt(wnd::FromCodePage(encrypted.text), kOtherKey).code, kDecryptFailed);
  // The simulated library refuses an empty key, which the failed-save test below uses to make
  // encryption fail.
  EXPECT_EQ(CipherEncrypt(u"a\n", u"").code, kEncryptFailed);
  EXPECT_FALSE(CipherLibraryLoaded());
}

TEST_F(SettingsFileTest, LoadThatCannotDecryptFailsWithTheHeaderAsRead) {
  const std::string saved = SavedFile({0x31, 0x32, 0x33}, kProjectLines);
  const struct {
    const char* what;
    const Text* folder;
    const char16_t* key;
  } cases[] = {
      {"wrong key", &simFolder_, kOtherKey},
      {"no library", &emptyFolder_, kKey},
      {"library without the cipher exports", &fakeFolder_, kKey},
  };
  for (const auto& c : cases) {
    const ScopedDllDirectory folder(*c.folder);
    SettingsDocument loaded = Stale();
    EXPECT_FALSE(LoadIniLines(loaded, path_, c.key)) << c.what;
    // The header is stored unencrypted, so it is known even when the rest cannot be read; the
    // stale lines are dropped all the same.
    EXPECT_EQ(loaded.header, (FileHeader{0x31, 0x32, 0x33})) << c.what;
    EXPECT_TRUE(loaded.lines.empty()) << c.what;
    EXPECT_EQ(ReadBytes(path_), saved) << c.what;
  }
}

TEST_F(SettingsFileTest, FailedEncryptionLeavesTheExistingFileAsItWas) {
  const std::string saved = SavedFile({1, 2, 3}, kProjectLines);
  const struct {
    const char* what;
    const Text* folder;
    Text key;
  } cases[] = {
      {"no library", &emptyFolder_, kKey},
      {"library without the cipher exports", &fakeFolder_, kKey},
      {"key the library refuses", &simFolder_, u""},
  };
  SettingsDocument doc;
  // Header and lines both differ from the saved file, so even a partly written save would show.
  doc.header = {0xEE, 0xEE, 0xEE};
  doc.lines = {u"[Setting]", u"SerialNumber = 2"};
  for (const auto& c : cases) {
    const ScopedDllDirectory folder(*c.folder);
    EXPECT_FALSE(SaveIniLines(doc, path_, c.key)) << c.what;
    // The old bytes survive only if encryption has succeeded before the file is opened for
    // writing, since opening it would cut it to nothing.
    EXPECT_EQ(ReadBytes(path_), saved) << c.what;
  }
}

TEST_F(SettingsFileTest, NoLinesWriteTheHeaderAlone) {
  // Replaces a longer file, and needs no library since nothing is encrypted.
  const FileHeader headers[] = {{0, 0, 0}, {0x0D, 0x0A, 0x00}, {0xFF, 0xFE, 0xFD}};
  const ScopedDllDirectory noLibrary(emptyFolder_);
  for (const FileHeader& header : headers) {
    // Longer than a header, so a save that did not truncate would leave a tail behind.
    WriteBytes(path_, "a longer file than three bytes");
    SettingsDocument doc;
    doc.header = header;
    EXPECT_TRUE(SaveIniLines(doc, path_, kKey));
    // The header 0D 0A 00 must come out as these three bytes; a text-mode write would turn 0A into
    // 0D 0A.
    EXPECT_EQ(ReadBytes(path_), HeaderBytes(header));
  }
}

TEST_F(SettingsFileTest, SaveAfterAFailedOpenWritesZeroHeaderAndTheNewKeys) {
  const ScopedDllDirectory system(simFolder_);
  SettingsDocument doc = Stale();
  // Unlike a failed decryption, a failed open has no header to report, so the stale 5A bytes
  // become zeros.
  EXPECT_FALSE(LoadIniLines(doc, work_ + u"\\missing.wqf", kKey));
  EXPECT_EQ(doc.header, (FileHeader{0, 0, 0}));
  EXPECT_TRUE(doc.lines.empty());

  doc.SetIniValue(u"Setting", u"ManufacturerCode", u"1A2B");
  ASSERT_TRUE(SaveIniLines(doc, path_, kKey));
  EXPECT_EQ(ReadBytes(path_).substr(0, 3), std::string(3, '\0'));
  SettingsDocument loaded;
  ASSERT_TRUE(LoadIniLines(loaded, path_, kKey));
  // Setting a value in the emptied document creates the section line first, then the key with a
  // blank on each side of the equals sign.
  EXPECT_EQ(loaded.lines, (Lines{u"[Setting]", u"ManufacturerCode = 1A2B"}));
}

TEST_F(SettingsFileTest, DllDirectoryIsRestoredAndKeepsTheCurrentFolderOut) {
  const Text before = CurrentDllDirectory();
  {
    const ScopedDllDirectory outer(emptyFolder_);
    EXPECT_EQ(CurrentDllDirectory(), emptyFolder_);
    {
      // Scopes nest: each one puts back the folder it found, so they have to end in reverse order,
      // as the blocks make them do.
      const ScopedDllDirectory inner(simFolder_);
      EXPECT_EQ(CurrentDllDirectory(), simFolder_);
    }
    EXPECT_EQ(CurrentDllDirectory(), emptyFolder_);

    // A library in the current folder is never picked up by its bare name.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_TRUE(SetCurrentDirectoryW(wnd::W(fakeFolder_)));
    const uint32_t code = CipherEncrypt(u"a\n", kKey).code;
    SetCurrentDirectoryW(current);
    // Had the fake library been picked up, the code would be kEncryptExportMissing, so this value
    // proves that no library was found.
    EXPECT_EQ(code, kCipherLibraryNotLoaded);
  }
  EXPECT_EQ(CurrentDllDirectory(), before);
}

}  // namespace
}  // namespace tesvar
