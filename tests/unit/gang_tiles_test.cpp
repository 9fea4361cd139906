/*
 * Checks how a gang site's status turns into what its tile shows, and how tiles share an area.
 * Site builds a status that goes straight into LookOf, PictureOf and StatusKeyOf: the look picks
 * the picture, while the text key is worked out from the status itself. The layout test asks
 * TileAt for the rectangles of one to eight tiles and compares them with the area and with one
 * another. No state is shared between the tests.
 */
#include "gangui/gang_tiles.h"

#include <gtest/gtest.h>

namespace tesvar::gangui {
namespace {

using gang::SiteState;
using gang::SiteStatus;

// An empty lastOk means the site has no chip result to show. Plugged defaults to true, so just the
// cases about an empty port name it.
SiteStatus Site(SiteState state, std::optional<bool> lastOk, bool plugged = true) {
  SiteStatus site;
  site.state = state;
  site.lastOk = lastOk;
  site.plugged = plugged;
  return site;
}

TEST(GangTiles, ATileShowsTheSitesStateAndAFailureUntilItsNextChip) {
  struct Case {
    SiteStatus site;
    TileLook look;
    const char16_t* picture;
  };
  // The last result shows while a site is Idle or Paused, but not once it is Unplugged or Lost:
  // Lost with a good last chip still gives Stopped and the Normal picture. A plugged of false wins
  // even over Programming.
  const Case cases[] = {
      {Site(SiteState::Preparing, std::nullopt), TileLook::Waiting, u"Normal"},
      {Site(SiteState::Idle, std::nullopt), TileLook::Waiting, u"Normal"},
      {Site(SiteState::Idle, true), TileLook::Good, u"OK"},
      {Site(SiteState::Idle, false), TileLook::Failed, u"FAIL"},
      {Site(SiteState::Programming, std::nullopt), TileLook::Programming, u"Normal"},
      {Site(SiteState::Programming, std::nullopt, false), TileLook::Unplugged, u"Normal"},
      {Site(SiteState::Unplugged, false, false), TileLook::Unplugged, u"Normal"},
      {Site(SiteState::Idle, false, true), TileLook::Failed, u"FAIL"},
      {Site(SiteState::Paused, false), TileLook::Failed, u"FAIL"},
      {Site(SiteState::Lost, true), TileLook::Stopped, u"Normal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookOf(c.site), c.look) << static_cast<int>(c.site.state);
    EXPECT_EQ(Text(PictureOf(LookOf(c.site))), Text(c.picture)) << static_cast<int>(c.site.state);
  }
}

TEST(GangTiles, AFailedChipShowsTheWritersMessageWhenThereIsOne) {
  const SiteStatus failed = Site(SiteState::Idle, false);
  // The flag says that the writer has a message of its own, and the failed chip then gets no key.
  // A paused site keeps its key even with the flag set.
  EXPECT_EQ(StatusKeyOf(failed, true), u"");
  EXPECT_EQ(StatusKeyOf(failed, false), u"IDS_GANG_TILE_FAILED");
  EXPECT_EQ(StatusKeyOf(Site(SiteState::Paused, false), true), u"IDS_GANG_PAUSED");
  EXPECT_EQ(StatusKeyOf(Site(SiteState::Idle, true), false), u"IDS_GANG_TILE_GOOD");
  SiteStatus unrecorded = Site(SiteState::Idle, true);
  // This field alone changes the key of a good chip; the check above relies on its default.
  unrecorded.lastRecorded = false;
  EXPECT_EQ(StatusKeyOf(unrecorded, false), u"IDS_GANG_TILE_GOOD_UNRECORDED");
  EXPECT_EQ(StatusKeyOf(Site(SiteState::Unplugged, true, false), false), u"IDS_GANG_UNPLUGGED");
}

TEST(GangTiles, ASocketWithAPressWaitingSaysSo) {
  for (const SiteStatus& base : {Site(SiteState::Preparing, std::nullopt), Site(SiteState::Idle, false)}) {
    SiteStatus pressed = base;
    pressed.pressWaiting = true;
    // A waiting press outranks both the preparing state and a failure that has the writer's
    // message, which would otherwise give no key.
    EXPECT_EQ(StatusKeyOf(pressed, true), u"IDS_GANG_TILE_PRESS_WAITING");
    EXPECT_NE(StatusKeyOf(base, false), u"IDS_GANG_TILE_PRESS_WAITING");
  }
}

// A lost site's socket may hold a chip programmed or not: the tile says
// whether its worker is still being ended and, once it is, that the chip's
// outcome is unknown.
TEST(GangTiles, ALostSitesTileSaysWhetherItsChipIsStillHeldOrUnknown) {
  struct Case {
    bool held;
    bool unknown;
    const char16_t* key;
  };
  for (const Case c : {Case{false, false, u"IDS_GANG_LOST"}, Case{true, false, u"IDS_GANG_LOST_ENDING"},
                       Case{false, true, u"IDS_GANG_LOST_CHIP_UNKNOWN"}}) {
    SiteStatus lost = Site(SiteState::Lost, std::nullopt);
    lost.chipHeld = c.held;
    lost.chipUnknown = c.unknown;
    EXPECT_EQ(LookOf(lost), TileLook::Stopped);
    EXPECT_EQ(StatusKeyOf(lost, true), Text(c.key));
  }
}

TEST(GangTiles, OneToEightTilesFillTheAreaWithoutOverlapInRowsOfAtMostFour) {
  // The area starts away from zero, so a layout that left out its left or top would fall outside
  // the bounds.
  const TileRect area{10, 100, 1000, 600};
  const int gap = 8;
  for (size_t count = 1; count <= 8; ++count) {
    size_t rows = 0;
    for (size_t i = 0; i < count; ++i) {
      const TileRect t = TileAt(i, count, area, gap);
      EXPECT_GE(t.left, area.left);
      EXPECT_GE(t.top, area.top);
      EXPECT_LE(t.left + t.width, area.left + area.width) << count << " tiles, tile " << i;
      EXPECT_LE(t.top + t.height, area.top + area.height) << count << " tiles, tile " << i;
      // The least width accepted is 1000 / 4 - 8 = 242; four tiles with three gaps between them
      // can have (1000 - 24) / 4 = 244.
      EXPECT_GE(t.width, area.width / 4 - gap) << "a tile stays wide enough to read";
      // A tile at the area's left edge opens a row, so five tiles must count two.
      if (t.left == area.left) ++rows;
      for (size_t j = 0; j < i; ++j) {
        const TileRect o = TileAt(j, count, area, gap);
        // Two tiles are apart when one ends at or before the other's start on either axis;
        // touching edges pass.
        const bool apart = t.left >= o.left + o.width || o.left >= t.left + t.width || t.top >= o.top + o.height ||
                           o.top >= t.top + t.height;
        EXPECT_TRUE(apart) << count << " tiles: " << i << " overlaps " << j;
      }
    }
    EXPECT_EQ(rows, count <= 4 ? 1u : 2u) << count << " tiles";
  }
}

}  // namespace
}  // namespace tesvar::gangui
