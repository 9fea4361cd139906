#pragma once
// What the gang window shows of a site, decided here so that the window only
// paints: the tile's look, its picture, its status text, and where the tiles
// of one to eight sites stand without scrolling.
#include <cstddef>

#include "common/text.h"
#include "gang/supervisor.h"

namespace tesvar::gangui {

enum class TileLook { Waiting, Programming, Good, Failed, Unplugged, Stopped };

// A failed chip keeps its tile red until the site's next chip starts: the
// operator must not miss which chip to put aside.
TileLook LookOf(const gang::SiteStatus& site);

// The station's result picture for the look ("Normal", "OK", "FAIL").
const char16_t* PictureOf(TileLook look);

// The status line's key in Setting.ini's language sections; empty when the
// writer's own message of a failed chip stands there instead.
Text StatusKeyOf(const gang::SiteStatus& site, bool writerMessage);

struct TileRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The tile of `index` among `count` in an area, in rows of at most four,
// `gap` pixels apart.
TileRect TileAt(size_t index, size_t count, TileRect area, int gap);

}  // namespace tesvar::gangui
