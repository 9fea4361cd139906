// The two entry-field controls on a real dialog: mask filtering of typed
// keys, Enter, focus notifications with their balloons, balloon placement,
// frame layout and the light-grey look of a disabled or read-only field.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "common/private_messages.h"
#include "controls/win/lu_edit.h"
#include "common/win/scoped.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

constexpr int kButtonId = 1000;
constexpr int kCodeId = 1004;
constexpr int kSerialId = 1005;
// Posted by Flush alone; OnMessage answers it by setting markerSeen_, which ends the loop there.
constexpr UINT kMarker = WM_APP + 1;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(220, 220, 220);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// The margins above and below the text together: a balloon's height less this is the height of its
// text.
constexpr int kBalloonPadding = 2 * CLUEdit::kBalloonMargin;

// An in-memory extended dialog template with the main window's font, its
// first control (a push button, which takes the focus first) and its two
// entry fields at their places (dialog units).
class DialogTemplate {
public:
  // Writes the template in the order in which the dialog manager reads it, so no call here can be
  // moved or dropped. DS_SETFONT in the style is what makes the font block after the caption
  // necessary.
  DialogTemplate() {
    Word(1);
    Word(0xFFFF);
    Dword(0);  // help id
    Dword(0);  // extended style
    Dword(DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    // The number of controls; it must match the Item calls at the end of this constructor.
    Word(3);
    Short(0), Short(0), Short(200), Short(80);
    Word(0);  // no menu
    Word(0);  // standard class
    String(L"Fields");
    Word(8), Word(0), Word(0x0100);  // 8 points, normal weight, not italic, charset 1
    String(L"MS Shell Dlg");
    Item(kButtonId, 0x0080, BS_PUSHBUTTON, 150, 60, 40, 14);
    Item(kCodeId, 0x0081, WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, 64, 23, 88, 15);
    Item(kSerialId, 0x0081, WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, 64, 45, 88, 15);
  }
  // Points into words_, so it is good only while this object lives unchanged.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
  void Item(int id, WORD atom, DWORD style, short x, short y, short cx, short cy) {
    // The header comes to 38 words and an item to 16, so the present strings need no padding. A
    // caption one letter longer would make the header 39 words, and a zero word would then be
    // added before the first item.
    if (words_.size() % 2 != 0) Word(0);  // items are DWORD-aligned
    Dword(0);
    Dword(0);
    Dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | style);
    Short(x), Short(y), Short(cx), Short(cy);
    Dword(static_cast<DWORD>(id));
    Word(0xFFFF), Word(atom);  // predefined class: button 0x80, edit 0x81
    Word(0);  // no text
    Word(0);  // no creation data
  }
  void Word(WORD w) { words_.push_back(w); }
  void Short(short s) { words_.push_back(static_cast<WORD>(s)); }
  // Low word first, as a DWORD lies in memory: 0x00010002 becomes 0x0002, 0x0001.
  void Dword(DWORD d) { Word(LOWORD(d)), Word(HIWORD(d)); }
  void String(const wchar_t* s) {
    for (; *s != 0; ++s) Word(static_cast<WORD>(*s));
    Word(0);
  }
  std::vector<WORD> words_;
};

// One message from a field, together with which balloons were on screen at the moment it arrived.
// The two flags let a test tell whether a balloon was hidden or shown before or after the
// notification.
struct Notification {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool codeBalloonShown;
  bool serialBalloonShown;
  // Compares all five members, so comparing two vectors checks order, parameters and balloon
  // states at once.
  bool operator==(const Notification&) const = default;
};

// A modeless dialog that attaches both fields as the main window does and
// records what reaches it.
class FieldsDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    static const DialogTemplate dialogTemplate;
    // WM_INITDIALOG arrives inside this call and attaches the fields then, before dialog_ has a
    // value. That is why AttachFields takes the window as an argument and why `this` travels as
    // the init parameter.
    dialog_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), nullptr, &DialogProc,
                                         reinterpret_cast<LPARAM>(this));
    ASSERT_NE(dialog_, nullptr);
    SetWindowPos(dialog_, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dialog_, SW_SHOW);
    SetForegroundWindow(dialog_);
    // Checked here because a fatal assertion inside the dialog procedure would leave only that
    // function, not SetUp.
    ASSERT_TRUE(attached_);
    ASSERT_TRUE(code_.Edit().SetMask(u"HHHHHHHHHHHHHHHH", u"________________"));
    ASSERT_TRUE(serial_.Edit().SetMask(u"DDDDDDDDD", u"_________"));
    code_.SetTipText(u"0 ~ FFFFFFFFFFFFFFFF");
    serial_.SetTipText(u"0 ~ 268435455");
    // Parks the focus on the button, so that a test's first SetFocus on a field is a real change
    // and brings up its balloon.
    SetFocus(GetDlgItem(dialog_, kButtonId));
    Flush();
  }
  void TearDown() override {
    // Done while code_ and serial_ still exist, because messages sent during destruction reach
    // this object through DialogProc. The handle is null if creation failed.
    if (dialog_ != nullptr) DestroyWindow(dialog_);
  }

  // The window's user data leads back to the fixture. Messages that come before WM_INITDIALOG find
  // it still zero and get the default handling.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
      auto* self = reinterpret_cast<FieldsDialogTest*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
      self->AttachFields(hwnd);
      // FALSE tells the dialog manager not to set the focus itself; SetUp places it.
      return FALSE;
    }
    auto* self = reinterpret_cast<FieldsDialogTest*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self != nullptr ? self->OnMessage(msg, wParam, lParam) : FALSE;
  }

  // The attach sequence of the main window.
  void AttachFields(HWND dialog) {
    attached_ = code_.Attach(dialog, kCodeId) == CLUEdit::AttachResult::Attached &&
                serial_.Attach(dialog, kSerialId) == CLUEdit::AttachResult::Attached;
    const RECT field = serial_.FieldRect();
    // Hangs the serial balloon from the field's lower right corner. The code field gets no
    // placement here, and the tests expect its balloon above the field, flush with its left edge.
    serial_.SetPlacement(CLUEdit::kBelow, field.right, field.bottom);
  }

  INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC: {
        LRESULT brush = 0;
        // The serial field is asked only when the code field declines. If neither takes the
        // message, FALSE leaves the control its default colours. For these messages a dialog
        // procedure returns the brush itself as its result.
        if (code_.OnCtlColor(msg, wParam, lParam, brush) || serial_.OnCtlColor(msg, wParam, lParam, brush)) {
          return static_cast<INT_PTR>(brush);
        }
        return FALSE;
      }
      case msg::UM_EDIT_ENTER:
      case msg::UM_EDIT_FOCUS_GAINED:
      case msg::UM_EDIT_FOCUS_LOST:
        // Visibility has to be read now; once the focus change is over, both balloons may have
        // changed state.
        notifications_.push_back({msg, wParam, lParam, IsWindowVisible(code_.Balloon().Hwnd()) != FALSE,
                                  IsWindowVisible(serial_.Balloon().Hwnd()) != FALSE});
        return TRUE;
      case WM_COMMAND:
        // The dialog manager turns Enter and Escape into these two commands, so a count above zero
        // means a key slipped past the field.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) dialogKeyCommands_++;
        return TRUE;
      case kMarker:
        markerSeen_ = true;
        return TRUE;
      default:
        return FALSE;
    }
  }

  // Runs the dialog's message loop until a marker posted behind everything
  // queued so far comes out.
  void Flush() {
    // Cleared before posting, or a marker from an earlier call would end the loop at once.
    // Messages posted while the loop runs, such as the WM_CHAR made from a key-down, queue up
    // behind the marker and need a second Flush.
    markerSeen_ = false;
    PostMessageW(dialog_, kMarker, 0, 0);
    MSG m;
    // Also ends on WM_QUIT or an error, where GetMessageW gives 0 or -1, so a broken queue does
    // not loop forever.
    while (!markerSeen_ && GetMessageW(&m, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(dialog_, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
  }

  HWND Field(int id) const { return GetDlgItem(dialog_, id); }
  CLUEdit& Composite(int id) { return id == kCodeId ? code_ : serial_; }
  // The composite's address, by which a notification names its sender: in wParam for Enter, in
  // lParam for the focus messages.
  static LPARAM Identity(const CLUEdit& composite) { return reinterpret_cast<LPARAM>(&composite); }
  static RECT ScreenRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }

  // Posts characters directly, with no key-down before them, so a test can send control codes and
  // non-ASCII digits whatever the keyboard layout.
  void Type(int id, const std::u16string& keys) {
    for (const char16_t c : keys) PostMessageW(Field(id), WM_CHAR, c, 1);
    Flush();
  }

  // Keeps a picture of the dialog and its visible balloons, each copied from
  // its own window surface (the screen itself does not show them under Wine).
  void SaveScreenshot(const wchar_t* name) {
    // Carries out paints that are still pending, since the copies below take whatever the window
    // surfaces hold.
    for (const HWND window : {dialog_, code_.Balloon().Hwnd(), serial_.Balloon().Hwnd()}) {
      RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    RECT area = ScreenRect(dialog_);
    // Adds 120 pixels left and right and 80 above and below, room for balloons that stick out of
    // the dialog. The dialog itself therefore lands at (120, 80) in the picture.
    InflateRect(&area, 120, 80);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const wnd::ScopedWindowDc screen(nullptr);
    const HDC memory = CreateCompatibleDC(screen.Get());
    BITMAPINFO info{};
    // A positive height makes the rows run bottom-up, as in the file written below. At 32 bits a
    // pixel the rows need no padding, so width * height * 4 is the exact size.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const wnd::ScopedGdi<HBITMAP> bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    {
      // Has a block of its own so that the selection ends before the memory DC is deleted.
      const wnd::ScopedSelect select(memory, bitmap.Get());
      const RECT all{0, 0, width, height};
      FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      for (const HWND window : {dialog_, code_.Balloon().Hwnd(), serial_.Balloon().Hwnd()}) {
        if (!IsWindowVisible(window)) continue;
        const RECT r = ScreenRect(window);
        const wnd::ScopedWindowDc source(window, wnd::ScopedWindowDc::Area::kWholeWindow);
        BitBlt(memory, r.left - area.left, r.top - area.top, r.right - r.left, r.bottom - r.top, source.Get(), 0, 0,
               SRCCOPY);
      }
      // GDI may batch its drawing; the pixels are read directly afterwards, so the batch must be
      // finished first.
      GdiFlush();
    }
    DeleteDC(memory);
    // Opaque pixels: copies from window surfaces leave the alpha byte mixed.
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) pixels[i] |= 0xFF000000u;
    const DWORD size = static_cast<DWORD>(width * height * 4);
    const DWORD headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    // The last member is the offset of the pixels, which follow both headers directly: 14 + 40 =
    // 54 bytes.
    const BITMAPFILEHEADER file{0x4D42, headers + size, 0, 0, headers};
    CreateDirectoryW(L"screenshots", nullptr);
    std::ofstream out((std::wstring(L"screenshots\\") + name).c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(BITMAPINFOHEADER));
    out.write(static_cast<const char*>(bits), size);
  }

  HWND dialog_ = nullptr;
  CLUEdit code_;
  CLUEdit serial_;
  bool attached_ = false;
  bool markerSeen_ = false;
  int dialogKeyCommands_ = 0;
  std::vector<Notification> notifications_;
};

// One row: set the mask and text, select selStart to selEnd, type, compare. An end of -1 selects
// the whole text.
struct TypingCase {
  int field;
  const char16_t* mask;  // the template is all free cells
  const char16_t* start;
  int selStart;
  int selEnd;
  const char16_t* typed;
  const char16_t* expected;
};

TEST_F(FieldsDialogTest, TypedCharactersAreFilteredByTheMask) {
  // In the first row g, G and the hyphen are no hexadecimal digits and drop out. In the second,
  // Ctrl+C, Ctrl+V and Ctrl+X arrive as characters and must not replace the selection. A full
  // field takes no more, but typing over a selection works: 7 replaces all nine digits. Digits of
  // other scripts are refused, and an empty mask lets everything through.
  const TypingCase cases[] = {
      {kCodeId, u"HHHHHHHHHHHHHHHH", u"", 0, 0, u"12abCDgG-", u"12abCD"},
      {kCodeId, u"HHHHHHHHHHHHHHHH", u"ab", 0, 2, u"\x03\x16\x18", u"ab"},
      {kCodeId, u"HHHHHHHHHHHHHHHH", u"0123456789ABCDEF", 16, 16, u"0", u"0123456789ABCDEF"},
      {kSerialId, u"DDDDDDDDD", u"", 0, 0, u"1234567890a", u"123456789"},
      {kSerialId, u"DDDDDDDDD", u"123456789", 0, -1, u"7", u"7"},
      {kSerialId, u"DDDDDDDDD", u"123456789", 9, 9, u"\b\b", u"1234567"},
      {kSerialId, u"DDDDDDDDD", u"", 0, 0, u"\u0661\uff11\u00e9", u""},
      {kSerialId, u"", u"", 0, 0, u"g-1", u"g-1"},
  };
  for (const auto& c : cases) {
    const Text mask = c.mask;
    // The template must match the mask cell for cell, so it is built to the mask's length; an
    // empty mask gets an empty template.
    ASSERT_TRUE(Composite(c.field).Edit().SetMask(mask, Text(mask.size(), u'_')));
    SetWindowTextW(Field(c.field), wnd::W(c.start));
    SendMessageW(Field(c.field), EM_SETSEL, c.selStart, c.selEnd);
    Type(c.field, c.typed);
    // The row's distance from the start of the array is its index, which identifies the failing
    // case.
    EXPECT_EQ(wnd::WindowText(Field(c.field)), Text(c.expected)) << "case #" << (&c - cases);
  }
}

struct EditingKeyCase {
  const char16_t* start;
  int caret;
  UINT key;  // VK_DELETE as a key-down, VK_BACK as a character
  const char16_t* expected;
};

TEST_F(FieldsDialogTest, DeleteAndBackspaceKeepALiteralMaskIntact) {
  // The hyphen stands at index 2. Delete with the caret at 2 and Backspace at 3 would both remove
  // it, so both are refused. Removing a digit is allowed and the rest closes up: Delete at 0
  // leaves 2-34.
  const EditingKeyCase cases[] = {
      {u"12-34", 2, VK_DELETE, u"12-34"},
      {u"12-34", 3, VK_BACK, u"12-34"},
      {u"12-34", 0, VK_DELETE, u"2-34"},
      {u"12-34", 5, VK_BACK, u"12-3"},
  };
  ASSERT_TRUE(serial_.Edit().SetMask(u"DD-DD", u"__-__"));
  for (const auto& c : cases) {
    SetWindowTextW(Field(kSerialId), wnd::W(c.start));
    SendMessageW(Field(kSerialId), EM_SETSEL, c.caret, c.caret);
    PostMessageW(Field(kSerialId), c.key == VK_DELETE ? WM_KEYDOWN : WM_CHAR, c.key, 1);
    Flush();
    EXPECT_EQ(wnd::WindowText(Field(kSerialId)), Text(c.expected)) << "case #" << (&c - cases);
  }
}

TEST_F(FieldsDialogTest, EnterReachesTheParentAndLeavesTheDialogOpen) {
  // Takes the mask off one field, so the loop covers Enter both with and without a mask.
  ASSERT_TRUE(serial_.Edit().SetMask(u"", u""));
  for (const int id : {kCodeId, kSerialId}) {
    SetWindowTextW(Field(id), L"12");
    SetFocus(Field(id));
    // SetFocus has just produced focus notifications; without this the count of one below would
    // not hold.
    notifications_.clear();
    PostMessageW(Field(id), WM_KEYDOWN, VK_RETURN, 1);
    Flush();
    Flush();  // the character that the key-down was translated into
    ASSERT_EQ(notifications_.size(), 1u);
    EXPECT_EQ(notifications_[0].msg, msg::UM_EDIT_ENTER);
    EXPECT_EQ(notifications_[0].wParam, static_cast<WPARAM>(Identity(Composite(id))));
    EXPECT_EQ(notifications_[0].lParam, 0);
    EXPECT_EQ(wnd::WindowText(Field(id)), u"12");
  }
  // Counted over both fields.
  EXPECT_EQ(dialogKeyCommands_, 0);
  EXPECT_TRUE(IsWindowVisible(dialog_));
}

TEST_F(FieldsDialogTest, FocusMovingToTheOtherFieldHidesTheFirstBalloonBeforeTheSecondShows) {
  SetFocus(Field(kCodeId));
  ASSERT_TRUE(IsWindowVisible(code_.Balloon().Hwnd()));
  notifications_.clear();

  // Both windows belong to this thread, so the focus messages are handled before SetFocus returns
  // and no Flush is needed.
  SetFocus(Field(kSerialId));

  // In both records neither balloon is visible: the first is gone before the loss is reported, and
  // the second comes up only after the gain is reported.
  const std::vector<Notification> expected = {
      {msg::UM_EDIT_FOCUS_LOST, 1, Identity(code_), false, false},
      {msg::UM_EDIT_FOCUS_GAINED, 0, Identity(serial_), false, false},
  };
  EXPECT_EQ(notifications_, expected);
  EXPECT_TRUE(IsWindowVisible(serial_.Balloon().Hwnd()));
  EXPECT_TRUE(serial_.Balloon().IsVisible());
  EXPECT_FALSE(code_.Balloon().IsVisible());
}

TEST_F(FieldsDialogTest, CodeBalloonStandsAboveTheFieldAndGrowsUpwards) {
  const RECT field = ScreenRect(Field(kCodeId));
  SetFocus(Field(kCodeId));
  const RECT oneLine = ScreenRect(code_.Balloon().Hwnd());
  // Measured from a one-line balloon rather than fixed, because it depends on the font.
  const int lineHeight = (oneLine.bottom - oneLine.top) - kBalloonPadding;
  EXPECT_EQ(oneLine.bottom, field.top);
  EXPECT_EQ(oneLine.left, field.left);
  ASSERT_GT(lineHeight, 0);

  // The focus leaves and returns so that the balloon is shown afresh with the new text; a balloon
  // already on screen would not be placed again at once.
  SetFocus(Field(kSerialId));
  code_.SetTipText(u"0 ~ FFFFFFFFFFFFFFFF\nHexadecimal");
  SetFocus(Field(kCodeId));
  const RECT twoLines = ScreenRect(code_.Balloon().Hwnd());
  EXPECT_EQ(twoLines.bottom, field.top);
  EXPECT_EQ(twoLines.left, field.left);
  // With a 13-pixel line, say, the text part grows from 13 to 26 while the bottom edge stays on
  // the field, so the top rises by 13.
  EXPECT_EQ(twoLines.bottom - twoLines.top, 2 * lineHeight + kBalloonPadding);
  SaveScreenshot(L"balloon_code_two_lines.bmp");
}

TEST_F(FieldsDialogTest, TrailingBlankLineLiftsTheCodeBalloonWithoutShowingIt) {
  const RECT field = ScreenRect(Field(kCodeId));
  SetFocus(Field(kCodeId));
  const RECT oneLine = ScreenRect(code_.Balloon().Hwnd());
  const int lineHeight = (oneLine.bottom - oneLine.top) - kBalloonPadding;
  SetFocus(Field(kSerialId));

  code_.SetTipText(u"0 ~ FFFFFFFFFFFFFFFF\n\n  ");
  SetFocus(Field(kCodeId));
  const RECT trimmed = ScreenRect(code_.Balloon().Hwnd());
  // The height of the whole text, blank lines included. It decides how high the balloon stands,
  // while the window is only as tall as the text without its trailing blanks.
  const int placedHeight = code_.Balloon().MeasureText(u"0 ~ FFFFFFFFFFFFFFFF\n\n  ").cy;
  EXPECT_EQ(trimmed.bottom - trimmed.top, oneLine.bottom - oneLine.top);
  EXPECT_GT(placedHeight, lineHeight);
  EXPECT_EQ(trimmed.bottom, field.top - (placedHeight - lineHeight));
}

TEST_F(FieldsDialogTest, SerialBalloonHangsFromTheLowerRightCorner) {
  const RECT field = ScreenRect(Field(kSerialId));
  SetFocus(Field(kSerialId));
  const RECT balloon = ScreenRect(serial_.Balloon().Hwnd());
  EXPECT_EQ(balloon.left, field.right);
  EXPECT_EQ(balloon.top, field.bottom);
  // More than bare margins, so the balloon has text in it.
  EXPECT_GT(balloon.bottom - balloon.top, kBalloonPadding);
  SaveScreenshot(L"balloon_serial.bmp");
}

TEST_F(FieldsDialogTest, BalloonTakesANewTextAtItsNextPaintInPlace) {
  SetFocus(Field(kSerialId));
  const RECT before = ScreenRect(serial_.Balloon().Hwnd());
  serial_.SetTipText(u"0 ~ 268435455\nDecimal, nine digits at most");
  const RECT unpainted = ScreenRect(serial_.Balloon().Hwnd());
  // Setting the text of a visible balloon changes nothing on screen yet; the new size comes with
  // the forced paint below, and the upper left corner stays put.
  EXPECT_TRUE(EqualRect(&before, &unpainted));
  RedrawWindow(serial_.Balloon().Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const RECT after = ScreenRect(serial_.Balloon().Hwnd());
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
}

TEST_F(FieldsDialogTest, FrameCentresTheLineWithFivePixelSideMargins) {
  for (const int id : {kCodeId, kSerialId}) {
    const RECT window = ScreenRect(Field(id));
    RECT client{};
    GetClientRect(Field(id), &client);
    const wnd::ScopedWindowDc dc(Field(id));
    // A fresh DC holds the system font; the field's own must be selected for the metrics to fit
    // its text.
    const wnd::ScopedSelect font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(Field(id), WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc.Get(), &tm));
    const int line = tm.tmHeight + tm.tmExternalLeading;
    // The border that the standard calculation reserves for the field's style.
    RECT border{};
    // Starting from an empty rectangle, the result is the border alone: a one-pixel border gives
    // -1, -1, 1, 1, so right - left is 2.
    AdjustWindowRectEx(&border, GetWindowLongW(Field(id), GWL_STYLE), FALSE, GetWindowLongW(Field(id), GWL_EXSTYLE));
    const int innerWidth = (window.right - window.left) - (border.right - border.left);
    const int innerHeight = (window.bottom - window.top) - (border.bottom - border.top);
    EXPECT_EQ(client.right, innerWidth - 2 * 5);
    // The halving rounds down. With 21 pixels inside and a 13-pixel line, 4 go above and 4 below,
    // leaving 13; with 22 it is still 4 each, and the client area keeps the odd pixel and is 14
    // high.
    EXPECT_EQ(client.bottom, innerHeight - 2 * ((innerHeight - line) / 2));
    EXPECT_LT(client.bottom, innerHeight);
  }
}

// A state of the field, the colour message an edit control sends in that state and the colours
// expected for it. A disabled or read-only edit control asks with WM_CTLCOLORSTATIC.
struct LookCase {
  bool enabled;
  bool readOnly;
  UINT query;
  COLORREF fill;
  COLORREF text;
};

TEST_F(FieldsDialogTest, DisabledOrReadOnlyFieldPaintsLightGrey) {
  const LookCase cases[] = {
      {true, false, WM_CTLCOLOREDIT, kWhite, kBlack},
      {false, false, WM_CTLCOLORSTATIC, kLightGrey, RGB(126, 128, 131)},
      {true, true, WM_CTLCOLORSTATIC, kLightGrey, RGB(126, 128, 131)},
  };
  const HWND field = Field(kSerialId);
  SetWindowTextW(field, L"1234");
  for (const auto& c : cases) {
    EnableWindow(field, c.enabled);
    SendMessageW(field, EM_SETREADONLY, c.readOnly, 0);
    // RDW_FRAME is needed because part of what is checked, the border and the margins, lies
    // outside the client area.
    RedrawWindow(field, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);

    const RECT window = ScreenRect(field);
    const wnd::ScopedWindowDc dc(field, wnd::ScopedWindowDc::Area::kWholeWindow);
    EXPECT_EQ(GetPixel(dc.Get(), 0, 0), kBlack) << "case #" << (&c - cases);
    // Inside the border but still within the five-pixel side margin, so this is colour painted by
    // the frame code and not by the edit control.
    EXPECT_EQ(GetPixel(dc.Get(), 2, 2), c.fill) << "frame area, case #" << (&c - cases);
    const int right = window.right - window.left;
    const int middle = (window.bottom - window.top) / 2;
    // Eight pixels from the right edge is past the border and the margin, and the four digits at
    // the left do not reach that far.
    EXPECT_EQ(GetPixel(dc.Get(), right - 8, middle), c.fill) << "client area, case #" << (&c - cases);

    // The colour answer the dialog forwards.
    const HDC probe = CreateCompatibleDC(nullptr);
    // A spare DC stands in for the control's, so the text colour and background mode set by the
    // handler can be read back from it.
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(dialog_, c.query, reinterpret_cast<WPARAM>(probe),
                                                             reinterpret_cast<LPARAM>(field)));
    LOGBRUSH lb{};
    ASSERT_NE(GetObjectW(brush, sizeof(lb), &lb), 0);
    EXPECT_EQ(lb.lbColor, c.fill);
    EXPECT_EQ(GetTextColor(probe), c.text);
    EXPECT_EQ(GetBkMode(probe), TRANSPARENT);
    DeleteDC(probe);
  }
  // The last case left the field enabled and read-only; the picture is to show it disabled.
  EnableWindow(field, FALSE);
  SendMessageW(field, EM_SETREADONLY, FALSE, 0);
  RedrawWindow(field, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
  SaveScreenshot(L"disabled_serial_field.bmp");
}

}  // namespace
}  // namespace tesvar
