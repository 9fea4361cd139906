// The package selection dialog from its template, run modally on the test's
// thread and driven from a second thread the way an operator would: reading
// the list, choosing, pressing OK, Escape or the close box.
#include "controls/win/package_select_dlg.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/tesvar_app.h"
#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

constexpr int kCombo = CPackageSelectDlg::kPackageCombo;
constexpr int kPicture = CPackageSelectDlg::kPicture;
constexpr int kGroup = CPackageSelectDlg::kPreviewGroup;

// The chip knows TSSOP20, which the package list lacks.
constexpr char kChipPackages[] = "QFN32, qfn48 TSSOP20,,LQFP48 SOP8\tEDGE BROKEN";
const std::vector<Text> kPackageList{u"QFN32", u"QFN48", u"LQFP48", u"SOP8", u"EDGE", u"BROKEN"};
// All six list entries are expected, although the chip text writes qfn48 in lower case, mixes
// commas, spaces and a tab, and holds an empty field. The items carry the spelling and order of
// the package list, not those of the chip text.
const std::vector<Text> kOffered{u"QFN32", u"QFN48", u"LQFP48", u"SOP8", u"EDGE", u"BROKEN"};
// The enumerators double as combo box indexes, so they must stay in the order of kOffered: kQfn48
// is 1 and kOffered[1] is QFN48.
enum Item { kQfn32, kQfn48, kLqfp48, kSop8, kEdge, kBroken };

// A chip-data record in memory and a handle that holds it.
class FakeChipData {
public:
  // The text is copied with its terminating null and without a length check, so it must fit
  // between kPackageText and the end of the minimum-size record. The rest of the record stays
  // zero.
  explicit FakeChipData(const char* packageText) : record_(devices::chip_record::kMinimumSize, 0) {
    std::memcpy(record_.data() + devices::chip_record::kPackageText, packageText, std::strlen(packageText) + 1);
    devices::WriteI32(handle.bytes, devices::chip_handle::kState, 1);
    // The handle stores a bare pointer into record_, so it is usable only while this object lives.
    // A copy of the object would still point at the first one's record.
    devices::WritePtr(handle.bytes, devices::chip_handle::kRecord, record_.data());
  }
  devices::ChipDataHandle handle{};

private:
  std::vector<unsigned char> record_;
};

// The texts of Setting.ini's Simplified Chinese section that the dialog uses;
// each differs from the template's own text.
class LanguageTexts final : public IIniReader {
public:
  Text GetString(TextView, TextView section, TextView key, TextView defaultValue, size_t) const override {
    static const std::map<Text, Text> texts{
        {u"IDS_OK", u"确定"}, {u"IDS_REVIEW", u"预览"}, {u"IDS_SELECT_PACKAGE_TITLE", u"选择封装"}};
    const auto it = texts.find(Text(key));
    // Both the section and the key must match, otherwise the caller's default comes back. The
    // Chinese texts therefore appear only after the fixture has switched the app's language.
    return section == u"Simplified Chinese" && it != texts.end() ? it->second : Text(defaultValue);
  }
  // Reports each path as readable, so no settings file has to exist on disk.
  bool FileReadable(TextView) const override { return true; }
};

// A 32-bit bottom-up bitmap file; pixels 0x00RRGGBB, bottom row first.
void WriteBmp(const std::wstring& path, int width, int height, const void* pixels) {
  // Rows of 32-bit pixels are always a multiple of four bytes and need no padding. The 4 by 1 edge
  // picture takes 16 bytes.
  const DWORD size = static_cast<DWORD>(width * height * 4);
  const DWORD headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  const BITMAPFILEHEADER file{0x4D42, headers + size, 0, 0, headers};
  const BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(static_cast<const char*>(pixels), size);
}

// The repository's package pictures, seen from Wine's drive Z.
std::wstring RepositoryPackagesFolder() {
  // The source folder comes from the build: a compiler cache may shorten __FILE__.
  const std::string source = TESVAR_SOURCE_DIR;
  std::wstring folder = L"Z:" + std::wstring(wnd::W(wnd::FromCodePage(source))) + L"\\station\\Packages";
  // The build supplies forward slashes, so a source folder of /src first gives
  // Z:/src\station\Packages and then Z:\src\station\Packages.
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  return folder;
}

// What the driver reads from the open dialog.
struct DialogState {
  std::vector<Text> items;
  // CB_ERR, which is -1, means that no item is selected.
  int selected = CB_ERR;
  Text caption, ok, group, pictureText;
  bool bitmapStyle = false;
  // Borrowed from the picture control and not to be deleted here. The dialog may release it as
  // soon as another item is chosen.
  HBITMAP picture = nullptr;
};

// Called on the driver thread. Each SendMessageW waits until the dialog's thread has answered, so
// the values are those left by whatever the script did before.
DialogState ReadDialog(HWND dialog) {
  DialogState state;
  const HWND combo = GetDlgItem(dialog, kCombo);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto index = static_cast<WPARAM>(i);
    // CB_GETLBTEXTLEN leaves out the terminating null that CB_GETLBTEXT writes, hence the extra
    // character. Reading through c_str() drops it again.
    std::wstring text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    state.items.push_back(wnd::FromW(text.c_str()));
  }
  state.selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  state.caption = wnd::WindowText(dialog);
  state.ok = wnd::ItemText(dialog, IDOK);
  state.group = wnd::ItemText(dialog, kGroup);
  const HWND picture = GetDlgItem(dialog, kPicture);
  state.pictureText = wnd::WindowText(picture);
  const LONG_PTR style = GetWindowLongPtrW(picture, GWL_STYLE);
  // The static control's type is a number in the low style bits, not a set of flags, so it has to
  // be masked and compared as a whole. SS_CENTERIMAGE is a separate flag.
  state.bitmapStyle = (style & SS_TYPEMASK) == SS_BITMAP && (style & SS_CENTERIMAGE) != 0;
  state.picture = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
  return state;
}

// Chooses an item as the operator does: the list selects it and notifies.
void Choose(HWND dialog, int index) {
  const HWND combo = GetDlgItem(dialog, kCombo);
  // CB_SETCURSEL does not send CBN_SELCHANGE, so the notification follows by hand. Both are sent
  // rather than posted, so the dialog has handled the choice by the time Choose returns.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Keeps a picture of the whole dialog, title bar included, as
// screenshots\<name> beside the test.
void SaveScreenshot(HWND dialog, const wchar_t* name) {
  // Forces the dialog and its controls to paint now, so that the copy below doesn't catch a choice
  // that is still waiting to be drawn.
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r{};
  GetWindowRect(dialog, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const wnd::ScopedWindowDc source(dialog, wnd::ScopedWindowDc::Area::kWholeWindow);
  const HDC memory = CreateCompatibleDC(source.Get());
  BITMAPINFO info{};
  // The positive height makes the section bottom-up, the row order WriteBmp expects.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const wnd::ScopedGdi<HBITMAP> bitmap(CreateDIBSection(source.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  {
    // The inner block ends the selection before DeleteDC destroys the memory context.
    const wnd::ScopedSelect select(memory, bitmap.Get());
    BitBlt(memory, 0, 0, width, height, source.Get(), 0, 0, SRCCOPY);
    // GDI may batch drawing calls. The flush completes the copy before the pixels are read
    // directly through bits.
    GdiFlush();
  }
  DeleteDC(memory);
  auto* pixels = static_cast<uint32_t*>(bits);
  // Sets the unused top byte so that viewers reading it as alpha show an opaque picture:
  // 0x00F0F0F0 becomes 0xFFF0F0F0.
  for (int i = 0; i < width * height; ++i) pixels[i] |= 0xFF000000u;
  CreateDirectoryW(L"screenshots", nullptr);
  WriteBmp(std::wstring(L"screenshots\\") + name, width, height, bits);
}

enum class Ending { kOkButton, kEscapeKey, kCloseBox };

// The CBT hook has no context of its own: the one dialog being driven.
HWND g_activated = nullptr;
// The window is stored before this event is set and read only after the wait on it, which orders
// the two threads' access to g_activated.
HANDLE g_activatedEvent = nullptr;

// For HCBT_ACTIVATE, wParam is the window about to be activated. Only the first one is kept, so a
// later activation can't replace the dialog while it is being driven.
LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_activated == nullptr) {
    g_activated = reinterpret_cast<HWND>(wParam);
    SetEvent(g_activatedEvent);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs the dialog modally here; once it is on screen, a second thread runs
// `script` on it and then ends it the given way. Returns DoModal's result.
INT_PTR RunDriven(CPackageSelectDlg& dialog, const std::function<void(HWND)>& script, Ending ending) {
  // A manual-reset event that starts unset. It stays set once signalled, so the second SetEvent
  // after DoModal does no harm.
  const wnd::ScopedHandle activated(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_activated = nullptr;
  g_activatedEvent = activated.Get();
  // The hook covers this thread only and must be in place before DoModal, which therefore has to
  // run on the same thread.
  const wnd::ScopedHook hook(SetWindowsHookExW(WH_CBT, &OnActivate, nullptr, GetCurrentThreadId()));
  std::thread driver([&] {
    WaitForSingleObject(activated.Get(), INFINITE);
    const HWND window = g_activated;
    if (window == nullptr) return;  // the dialog never came up
    script(window);
    // The endings are posted, so the driver doesn't wait for the dialog to close. Escape has to go
    // through the message queue, because the modal loop turns the key into a cancel; a sent key
    // would go straight to the button.
    switch (ending) {
      case Ending::kOkButton:
        PostMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
        break;
      case Ending::kEscapeKey:
        PostMessageW(GetDlgItem(window, IDOK), WM_KEYDOWN, VK_ESCAPE, 1);  // OK holds the focus
        break;
      case Ending::kCloseBox:
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
  });
  const INT_PTR result = dialog.DoModal();
  SetEvent(activated.Get());  // releases the driver if the dialog never came up
  // The driver uses the event, the script and the ending by reference, so it must finish before
  // this function returns. Joining also makes the values the script wrote readable by the test.
  driver.join();
  return result;
}

class PackageSelectDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"tesvar_packages_test";
    CreateDirectoryW(folder_.c_str(), nullptr);
    const std::wstring repository = RepositoryPackagesFolder();
    // SOP8 is offered in the list but gets no picture here; the missing-picture test relies on
    // that.
    for (const wchar_t* name : {L"QFN32", L"QFN48", L"LQFP48"}) {
      const std::wstring file = std::wstring(L"\\") + name + L".bmp";
      // FALSE lets the copy overwrite a file left behind by an earlier run.
      ASSERT_TRUE(CopyFileW((repository + file).c_str(), (folder_ + file).c_str(), FALSE)) << "no " << name;
    }
    // Exact white, then near-whites one step off in blue, green and red.
    const uint32_t edge[] = {0xFFFFFF, 0xFFFFFE, 0xFFFEFF, 0xFEFFFF};
    WriteBmp(folder_ + L"\\EDGE.bmp", 4, 1, edge);
    std::ofstream((folder_ + L"\\BROKEN.bmp").c_str()) << "not a bitmap";

    CTesvarApp& app = TheApp();
    // Taken before the three overrides below, so that TearDown can put the app's own values back.
    saved_ = {app.packagesFolder, app.CurrentLanguage(), app.SettingReader()};
    app.packagesFolder = wnd::FromW(folder_.c_str());
    app.SetCurrentLanguage(u"Simplified Chinese");
    // The app is given the address of a fixture member, so TearDown must restore the earlier
    // reader before texts_ is destroyed.
    app.SetSettingReader(&texts_);
  }
  void TearDown() override {
    for (const wchar_t* name : {L"QFN32", L"QFN48", L"LQFP48", L"EDGE", L"BROKEN"}) {
      DeleteFileW((folder_ + L"\\" + name + L".bmp").c_str());
    }
    // Removes only an empty folder, so each file that SetUp creates must be in the list above.
    RemoveDirectoryW(folder_.c_str());
    CTesvarApp& app = TheApp();
    app.packagesFolder = saved_.folder;
    app.SetCurrentLanguage(saved_.language);
    app.SetSettingReader(saved_.reader);
  }

  std::wstring folder_;
  LanguageTexts texts_;
  struct {
    Text folder, language;
    const IIniReader* reader;
  } saved_{};
};

TEST_F(PackageSelectDlgTest, OffersTheSharedPackagesAndShowsTheChosenOnesPicture) {
  const FakeChipData chip(kChipPackages);
  // The incoming name differs from the item in case only, and QFN48 is still expected to be
  // selected.
  CPackageSelectDlg dialog(u"qfn48", kPackageList, chip.handle);
  DialogState opened, chosen;
  const INT_PTR result = RunDriven(dialog, [&](HWND window) {
    opened = ReadDialog(window);
    SaveScreenshot(window, L"package_select_opened.bmp");
    Choose(window, kLqfp48);
    chosen = ReadDialog(window);
    SaveScreenshot(window, L"package_select_lqfp48.bmp");
  }, Ending::kOkButton);

  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(opened.items, kOffered);
  EXPECT_EQ(opened.selected, kQfn48);
  EXPECT_EQ(opened.caption, u"选择封装");
  EXPECT_EQ(opened.ok, u"确定");
  EXPECT_EQ(opened.group, u"预览");
  EXPECT_TRUE(opened.bitmapStyle);
  EXPECT_NE(opened.picture, nullptr);
  EXPECT_EQ(chosen.selected, kLqfp48);
  EXPECT_NE(chosen.picture, nullptr);
  // A different handle shows that the choice loaded a new picture instead of keeping the old one.
  EXPECT_NE(chosen.picture, opened.picture);
  EXPECT_EQ(dialog.SelectedPackage(), u"LQFP48");
}

TEST_F(PackageSelectDlgTest, OkHandsBackTheLastChoiceAndEveryOtherEndingCancels) {
  // The cases show that the last of several choices wins, and that OK without a choice returns the
  // incoming text unchanged: lqfp48 keeps its lower case though LQFP48 is selected, and TSSOP20
  // comes back though nothing is.
  const struct {
    const char* what;
    const char16_t* incoming;
    int selectedAtStart;
    std::vector<int> choices;
    Ending ending;
    INT_PTR result;
    const char16_t* package;  // read back after OK only
  } cases[] = {
      {"OK after two choices", u"QFN32", kQfn32, {kSop8, kQfn48}, Ending::kOkButton, IDOK, u"QFN48"},
      {"OK, incoming in other case, nothing chosen", u"lqfp48", kLqfp48, {}, Ending::kOkButton, IDOK, u"lqfp48"},
      {"OK, incoming not offered, nothing chosen", u"TSSOP20", CB_ERR, {}, Ending::kOkButton, IDOK, u"TSSOP20"},
      {"Escape after a choice", u"QFN32", kQfn32, {kQfn48}, Ending::kEscapeKey, IDCANCEL, nullptr},
      {"close box after a choice", u"QFN32", kQfn32, {kQfn48}, Ending::kCloseBox, IDCANCEL, nullptr},
  };
  const FakeChipData chip(kChipPackages);
  for (const auto& c : cases) {
    CPackageSelectDlg dialog(c.incoming, kPackageList, chip.handle);
    // Starts at -2, a value no case expects. If the script never ran, even the TSSOP20 case, which
    // expects CB_ERR, would fail.
    int selectedAtStart = CB_ERR - 1;
    const INT_PTR result = RunDriven(dialog, [&](HWND window) {
      selectedAtStart = ReadDialog(window).selected;
      for (const int index : c.choices) Choose(window, index);
    }, c.ending);
    EXPECT_EQ(selectedAtStart, c.selectedAtStart) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    if (c.package != nullptr) {
      EXPECT_EQ(dialog.SelectedPackage(), c.package) << c.what;
    }
  }
}

TEST_F(PackageSelectDlgTest, WithoutChipDataTheDialogKeepsItsTemplate) {
  // A zeroed handle carries no record. The fixture's language and reader are still set, so the
  // template texts expected below show that the dialog doesn't translate itself in this state.
  const devices::ChipDataHandle none{};
  CPackageSelectDlg dialog(u"QFN32", kPackageList, none);
  DialogState seen;
  const INT_PTR result = RunDriven(dialog, [&](HWND window) {
    seen = ReadDialog(window);
    SaveScreenshot(window, L"package_select_no_chip_data.bmp");
  }, Ending::kOkButton);

  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(seen.items.empty());
  EXPECT_EQ(seen.caption, u"Select Package");
  EXPECT_EQ(seen.ok, u"OK");
  EXPECT_EQ(seen.group, u"預覽");
  EXPECT_EQ(seen.pictureText, u"Static");
  EXPECT_FALSE(seen.bitmapStyle);
  EXPECT_EQ(seen.picture, nullptr);
  EXPECT_EQ(dialog.SelectedPackage(), u"QFN32");
}

TEST_F(PackageSelectDlgTest, MissingPictureKeepsThePreviousOneAndBrokenOneClears) {
  const FakeChipData chip(kChipPackages);
  CPackageSelectDlg dialog(u"QFN32", kPackageList, chip.handle);
  HBITMAP first = nullptr, afterMissing = nullptr, afterBroken = nullptr, afterMissingAgain = nullptr,
          afterGood = nullptr;
  bool firstStillABitmap = false, firstReleased = false;
  RunDriven(dialog, [&](HWND window) {
    first = ReadDialog(window).picture;
    Choose(window, kSop8);  // there is no SOP8.bmp
    afterMissing = ReadDialog(window).picture;
    // An equal handle value alone wouldn't prove that the bitmap still exists, so GDI is asked for
    // its type. After the broken file the same query must give 0, meaning the old bitmap was
    // released.
    firstStillABitmap = GetObjectType(first) == OBJ_BITMAP;
    SaveScreenshot(window, L"package_select_kept_picture.bmp");
    Choose(window, kBroken);
    afterBroken = ReadDialog(window).picture;
    firstReleased = GetObjectType(first) == 0;
    // Choosing the missing picture again, now from an empty control, shows that it keeps whatever
    // is there and doesn't bring the first picture back.
    Choose(window, kSop8);
    afterMissingAgain = ReadDialog(window).picture;
    Choose(window, kQfn48);
    afterGood = ReadDialog(window).picture;
  }, Ending::kEscapeKey);

  ASSERT_NE(first, nullptr);
  EXPECT_EQ(afterMissing, first);
  EXPECT_TRUE(firstStillABitmap);
  EXPECT_EQ(afterBroken, nullptr);
  EXPECT_TRUE(firstReleased);
  EXPECT_EQ(afterMissingAgain, nullptr);
  EXPECT_NE(afterGood, nullptr);
}

TEST_F(PackageSelectDlgTest, OnlyExactlyWhitePixelsTakeTheDialogBackground) {
  const FakeChipData chip(kChipPackages);
  CPackageSelectDlg dialog(u"EDGE", kPackageList, chip.handle);
  DIBSECTION section{};
  std::vector<uint32_t> pixels;
  RunDriven(dialog, [&](HWND window) {
    const HBITMAP picture = ReadDialog(window).picture;
    // GetObjectW fills a whole DIBSECTION only for a bitmap made as a DIB section, and only then
    // can bmBits be read. Otherwise pixels stays empty and the size check below stops the test
    // before it indexes them.
    if (picture == nullptr || GetObjectW(picture, sizeof section, &section) != sizeof section) return;
    const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    // Copied while the dialog is still open, because the bits belong to its bitmap.
    pixels.assign(bits, bits + 4);
  }, Ending::kCloseBox);

  EXPECT_EQ(section.dsBmih.biBitCount, 32);
  EXPECT_EQ(section.dsBmih.biHeight, 1);  // bottom-up
  EXPECT_EQ(section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  // A COLORREF keeps red in the low byte while the pixels keep blue there, so the channels are
  // reordered: RGB(192, 200, 212) is 0xD4C8C0 as a COLORREF and 0xC0C8D4 as a pixel.
  const uint32_t background = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  // With a white dialog face, a replaced pixel would look the same as an untouched one and the
  // test would prove nothing.
  ASSERT_NE(background, 0xFFFFFFu);
  ASSERT_EQ(pixels.size(), 4u);
  // The mask leaves the top byte out of the comparison, since it carries no colour.
  EXPECT_EQ(pixels[0] & 0xFFFFFF, background);
  EXPECT_EQ(pixels[1] & 0xFFFFFF, 0xFFFFFEu);
  EXPECT_EQ(pixels[2] & 0xFFFFFF, 0xFFFEFFu);
  EXPECT_EQ(pixels[3] & 0xFFFFFF, 0xFEFFFFu);
}

}  // namespace
}  // namespace tesvar
