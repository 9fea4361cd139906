/*
 * Derives a tile's look, picture, status key and place from its arguments alone, without keeping
 * any state. Unless a press is waiting, StatusKeyOf starts from LookOf, so that text and colour
 * agree on the outcome.
 */
#include "gangui/gang_tiles.h"

#include "gang/site_names.h"

namespace tesvar::gangui {
namespace {

constexpr size_t kMostColumns = 4;

}  // namespace

TileLook LookOf(const gang::SiteStatus& site) {
  using gang::SiteState;
  // The order decides: a lost or unplugged site hides its last result, and Programming covers the
  // previous chip's red or green.
  if (site.state == SiteState::Lost) return TileLook::Stopped;
  if (site.state == SiteState::Unplugged || !site.plugged) return TileLook::Unplugged;
  if (site.state == SiteState::Programming) return TileLook::Programming;
  // With no result yet neither comparison of lastOk holds, and the tile falls through to Waiting.
  if (site.state == SiteState::Paused || site.lastOk == false) return TileLook::Failed;
  if (site.lastOk == true) return TileLook::Good;
  return TileLook::Waiting;
}

const char16_t* PictureOf(TileLook look) {
  switch (look) {
    case TileLook::Good: return u"OK";
    case TileLook::Failed: return u"FAIL";
    default: return u"Normal";
  }
}

Text StatusKeyOf(const gang::SiteStatus& site, bool writerMessage) {
  // The operator sees that the chip in this socket is not forgotten.
  if (site.pressWaiting) return u"IDS_GANG_TILE_PRESS_WAITING";
  const TileLook look = LookOf(site);
  if (look == TileLook::Failed && site.state != gang::SiteState::Paused) {
    return writerMessage ? Text() : Text(u"IDS_GANG_TILE_FAILED");
  }
  if (look == TileLook::Good && site.state == gang::SiteState::Idle) {
    return site.lastRecorded ? u"IDS_GANG_TILE_GOOD" : u"IDS_GANG_TILE_GOOD_UNRECORDED";
  }
  return gang::SiteStateKey(site);
}

TileRect TileAt(size_t index, size_t count, TileRect area, int gap) {
  if (count == 0) return {};
  // Five tiles give (5 + 3) / 4 = 2 rows and (5 + 1) / 2 = 3 columns, so index 4 stands in row 1,
  // column 1.
  const size_t rows = (count + kMostColumns - 1) / kMostColumns;
  const size_t columns = (count + rows - 1) / rows;
  const size_t row = index / columns;
  const size_t column = index % columns;
  const int cols = static_cast<int>(columns);
  const int rws = static_cast<int>(rows);
  TileRect tile;
  tile.width = (area.width - gap * (cols - 1)) / cols;
  tile.height = (area.height - gap * (rws - 1)) / rws;
  tile.left = area.left + static_cast<int>(column) * (tile.width + gap);
  tile.top = area.top + static_cast<int>(row) * (tile.height + gap);
  return tile;
}

}  // namespace tesvar::gangui
