// Help > User guide opens the guide of the current language through the
// program registered for PDF files; a missing guide is reported with its path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "res/resource.h"
#include "station_harness.h"

namespace tesvar::e2e {
namespace {

// Registers a recording program as the handler for .pdf files, then drives the station's menu and
// checks what the recorder wrote. The fixture writes two keys under HKEY_LOCAL_MACHINE before a
// test and deletes them after it. The recorder's text file is the one link between the opened
// guide and the checks: it is removed in SetUp, read whole by Recorded(), and grows while a test
// runs. One test reads the growth after a language change; the other expects a message box and an
// empty record.
constexpr wchar_t kPdfClassKey[] = L"Software\\Classes\\.pdf";
constexpr wchar_t kPdfProgIdKey[] = L"Software\\Classes\\TesvarTest.PdfRecorder";

// The recorder answers for .pdf files while a test runs; nothing of it
// remains for the other scenarios, which expect no PDF program.
class UserGuideTest : public EnglishStationTest {
protected:
  // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so a
  // half-made registration is deleted too.
  void SetUp() override {
    EnglishStationTest::SetUp();
    std::error_code ec;
    fs::remove(Record(), ec);
    // Both parts are quoted because guide names such as "UserGuide(Simplified Chinese).pdf"
    // contain a space and would otherwise split into two arguments.
    const std::wstring command = L"\"" + HelperExe(L"pdf_recorder.exe").wstring() + L"\" \"%1\"";
    ASSERT_TRUE(SetDefault(kPdfClassKey, L"TesvarTest.PdfRecorder"));
    ASSERT_TRUE(SetDefault(std::wstring(kPdfProgIdKey) + L"\\shell\\open\\command", command));
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPdfClassKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPdfProgIdKey);
  }

  static fs::path Record() { return HelperExe(L"pdf_opened.txt"); }
  // A file that does not exist reads as an empty string, so "nothing opened yet" needs no separate
  // case.
  static std::string Recorded() {
    std::ifstream in(Record(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // RegCreateKeyExW makes missing parent keys, so the whole shell\open\command path takes one
  // call. The null value name selects the key's default value, and the size is in bytes with the
  // terminator: two characters make (2 + 1) * 2 = 6.
  static bool SetDefault(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    const LSTATUS status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
  }
};

struct GuideCase {
  int languageCommand;
  const char* file;
};

TEST_F(UserGuideTest, EachLanguageOpensItsOwnGuide) {
  const GuideCase cases[] = {
      {ID_LANGUAGE_ENGLISH, "Manual\\UserGuide(English).pdf"},
      {ID_LANGUAGE_SIMPLIFIED, "Manual\\UserGuide(Simplified Chinese).pdf"},
      {ID_LANGUAGE_TRADITIONAL, "Manual\\UserGuide(Traditional Chinese).pdf"},
  };
  StationFolder folder("user_guide_open");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  size_t opened = 0;
  // `opened` is the record's length already accounted for. If the first guide left 60 bytes, the
  // second case waits for more than 60 and searches from offset 60, so an earlier entry can't
  // satisfy it.
  for (const GuideCase& c : cases) {
    ASSERT_TRUE(fs::exists(folder.Dir() / c.file)) << c.file;
    // Both commands are posted to the same window and handled in order, so the language has
    // changed before the guide is requested.
    window.Command(c.languageCommand);
    window.Command(ID_USER_GUIDE);
    ASSERT_TRUE(WaitFor([&] { return Recorded().size() > opened; })) << "nothing opened for " << c.file;
    const std::string line = Recorded().substr(opened);
    opened = Recorded().size();
    EXPECT_NE(line.find(c.file), std::string::npos) << line;
  }
  EXPECT_FALSE(station.WaitForMessageBox(1s).has_value());
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

TEST_F(UserGuideTest, MissingGuideIsReportedAndNothingIsOpened) {
  StationFolder folder("user_guide_removed");
  // The other languages' guides stay in the folder, so falling back to one of them would show up
  // in the record.
  folder.Remove(L"Manual\\UserGuide(Simplified Chinese).pdf");
  StationProcess station(folder);
  MainWindowPage window(station.WaitForMainWindow());
  ASSERT_NE(window.Hwnd(), nullptr);
  ASSERT_TRUE(window.WaitForEnabled(IDC_PROGRAM_AND_LOCK));
  window.Command(ID_LANGUAGE_SIMPLIFIED);
  window.Command(ID_USER_GUIDE);
  auto box = station.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << station.Describe();
  EXPECT_NE(box->Text().find(L"无法打开用户手册"), std::wstring::npos) << box->Text();
  EXPECT_NE(box->Text().find(L"Manual\\UserGuide(Simplified Chinese).pdf"), std::wstring::npos) << box->Text();
  box->Press(IDOK);
  EXPECT_EQ(Recorded(), "");
  window.Close();
  EXPECT_TRUE(station.WaitForExit());
}

}  // namespace
}  // namespace tesvar::e2e
