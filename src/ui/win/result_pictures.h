#pragma once
// The result pictures as the window shows them (white turned into the
// dialog's background), loaded once and again only when a file changes:
// loading and recolouring one costs about 11 ms under Wine, and each run
// shows two.
#include <windows.h>

#include <map>
#include <vector>

#include "common/text.h"
#include "common/win/scoped.h"

namespace tesvar {

class ResultPictures {
public:
  // The picture of the file on the background; null when the file does not
  // load. The bitmap stays owned here.
  HBITMAP Get(const Text& path, COLORREF background);
  // One of the bitmaps handed out.
  bool Owns(HGDIOBJ object) const;

private:
  struct Entry {
    FILETIME written{};
    uint64_t size = 0;
    COLORREF background = 0;
    wnd::ScopedGdiObject bitmap;
  };
  std::map<Text, Entry> entries_;
  // Replaced pictures may still stand in the control until the next one is set.
  std::vector<wnd::ScopedGdiObject> retired_;
};

}  // namespace tesvar
