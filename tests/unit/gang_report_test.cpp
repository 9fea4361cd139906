/*
 * Pins the exact text the gang's report functions produce: a site's label, the JSON for a chip or
 * a site's state, and the rows of the live view. The JSON is compared as whole strings, so a
 * renamed key, another key order or an added space fails here.
 */
#include "cmd/gang_report.h"

#include <gtest/gtest.h>

namespace tesvar::cmd {
namespace {

TEST(GangReport, ASiteIsNamedAsTheWindowListsItsWriter) {
  EXPECT_EQ(gang::SiteLabel({u"QN-Writer", "0123456789ABCDEF0123456789ABCDEF0102BEEF", u"USB1"}), u"QN-Writer(12190239)");
}

TEST(GangReport, ChipsAndStatesAsJsonNameTheirSite) {
  ChipReport chip;
  chip.chip = 3;
  chip.ok = false;
  chip.code = u"00C0FFEE";
  chip.serial = u"17";
  // The error goes out as a quoted string of lower-case hexadecimal digits without a prefix.
  chip.error = 0x1a2b;
  chip.message = u"Verify \"failed\"";
  chip.durationMs = 812;
  EXPECT_EQ(SiteChipJson(u"Gang 1(0001)", chip),
            "{\"site\":\"Gang 1(0001)\",\"chip\":3,\"result\":\"failed\",\"code\":\"00C0FFEE\",\"serial\":\"17\","
            "\"error\":\"1a2b\",\"message\":\"Verify \\\"failed\\\"\",\"duration_ms\":812}");
  EXPECT_EQ(SiteUnknownChipJson(u"Gang 1(0001)", 4, u"00C0FFEE", u"18"),
            "{\"site\":\"Gang 1(0001)\",\"chip\":4,\"result\":\"unknown\",\"code\":\"00C0FFEE\",\"serial\":\"18\","
            "\"counted\":false}");
  EXPECT_EQ(SiteStateJson(u"Gang 1(0001)", "lost", u"17"),
            "{\"site\":\"Gang 1(0001)\",\"state\":\"lost\",\"serial\":\"17\"}");
}

TEST(GangReport, TheLiveViewsRowsKeepTheirColumns) {
  // 55.25 is exact in binary, and rounding ties to even would print 55.2; the row must show 55.3.
  const Text a = SiteRowLine(SiteRow{u"Gang 1(0001)", u"USB1", u"programming", u"5012", 12, 3, 55.25});
  const Text b = SiteRowLine(SiteRow{u"G(2)", u"", u"lost", u"", 1234, 0, 0});
  EXPECT_EQ(a.size(), b.size());
  EXPECT_LT(a.size(), 80u) << "a console of 80 columns shows a row whole";
  EXPECT_NE(a.find(u"55.3"), Text::npos);
  EXPECT_NE(b.find(u"1234"), Text::npos);
  // An empty port is shown as a dash in the port's column, and it must be the row's first dash,
  // since find stops there.
  EXPECT_EQ(a.find(u"USB1"), b.find(u"-"));
}

}  // namespace
}  // namespace tesvar::cmd
