// The station's own message boxes carry localised button labels.
#include "ui/win/station_message_box.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/tesvar_app.h"
#include "config/win/private_profile_reader.h"
#include "common/win/win_text.h"

namespace tesvar {
namespace {

struct SeenBox {
  std::wstring text, yes, no, cancel, ok;
};

// Finds the box by its caption from another thread, reads it, presses Cancel.
SeenBox ReadAndCancel(const wchar_t* caption) {
  SeenBox seen;
  HWND box = nullptr;
  for (int i = 0; i < 500 && box == nullptr; ++i) {
    box = FindWindowW(L"#32770", caption);
    if (box == nullptr) Sleep(10);
  }
  if (box == nullptr) return seen;
  auto text = [&](int id) { return std::wstring(wnd::W(wnd::ItemText(box, id))); };
  seen.text = text(0xFFFF);
  seen.yes = text(IDYES);
  seen.no = text(IDNO);
  seen.cancel = text(IDCANCEL);
  seen.ok = text(IDOK);
  PostMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  return seen;
}

TEST(StationMessageBox, ButtonsAndTextsComeFromTheCurrentLanguage) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const Text ini = wnd::FromW(dir) + u"tesvar_msgbox_test.ini";
  {
    std::ofstream out(wnd::W(ini), std::ios::binary);
    const Text content =
        u"[Traditional Chinese]\r\nS_YES=是\r\nS_NO=否\r\nS_CANCEL=取消\r\nS_OK=確定\r\nIDS_WARNING=警告\r\n"
        u"Setting has changed, do you need to save it?=設定已變更，要儲存嗎？\r\n";
    out.write("\xFF\xFE", 2);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size() * 2));
  }
  static PrivateProfileReader reader;
  CTesvarApp& app = TheApp();
  app.SetSettingReader(&reader);
  app.settingFile = ini;
  app.SetCurrentLanguage(u"Traditional Chinese");

  SeenBox seen;
  std::thread reader_thread([&] { seen = ReadAndCancel(L"警告"); });
  const int pressed = ShowLocalisedMessageBox(nullptr, u"Setting has changed, do you need to save it?", u"IDS_WARNING",
                                              MB_YESNOCANCEL);
  reader_thread.join();

  EXPECT_EQ(pressed, IDCANCEL);
  EXPECT_EQ(seen.text, L"設定已變更，要儲存嗎？");
  EXPECT_EQ(seen.yes, L"是");
  EXPECT_EQ(seen.no, L"否");
  EXPECT_EQ(seen.cancel, L"取消");
  EXPECT_EQ(seen.ok, L"");  // a button the box does not have is left alone

  // The hook is gone once the box has closed: a plain box keeps its labels.
  SeenBox plain;
  std::thread plain_thread([&] { plain = ReadAndCancel(L"plain"); });
  MessageBoxW(nullptr, L"text", L"plain", MB_OKCANCEL);
  plain_thread.join();
  EXPECT_EQ(plain.text, L"text");
  EXPECT_NE(plain.ok, L"確定");
  EXPECT_NE(plain.cancel, L"取消");
  DeleteFileW(wnd::W(ini));
}

}  // namespace
}  // namespace tesvar
