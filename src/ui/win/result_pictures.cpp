#include "ui/win/result_pictures.h"

#include "wnd/bitmaps.h"
#include "common/win/win_text.h"

namespace tesvar {

HBITMAP ResultPictures::Get(const Text& path, COLORREF background) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wnd::W(path), GetFileExInfoStandard, &data)) return nullptr;
  const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  Entry& entry = entries_[path];
  // An entry without a bitmap is never current, so its file is tried again at the next call even
  // if it has not changed.
  const bool current = entry.bitmap && entry.size == size && entry.background == background &&
                       CompareFileTime(&entry.written, &data.ftLastWriteTime) == 0;
  if (current) return static_cast<HBITMAP>(entry.bitmap.Get());
  if (entry.bitmap) retired_.push_back(std::move(entry.bitmap));
  wnd::ScopedGdiObject loaded(wnd::LoadBitmapFile(wnd::W(path)));
  // The bitmap as loaded is only a source for the recolouring; its own scoped holder goes at the
  // end of the call.
  if (loaded) entry.bitmap.Reset(wnd::ReplaceWhite(static_cast<HBITMAP>(loaded.Get()), background));
  entry.written = data.ftLastWriteTime;
  entry.size = size;
  entry.background = background;
  return static_cast<HBITMAP>(entry.bitmap.Get());
}

bool ResultPictures::Owns(HGDIOBJ object) const {
  for (const auto& [path, entry] : entries_) {
    if (entry.bitmap.Get() == object) return true;
  }
  for (const wnd::ScopedGdiObject& old : retired_) {
    if (old.Get() == object) return true;
  }
  return false;
}

}  // namespace tesvar
