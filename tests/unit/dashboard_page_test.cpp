/*
 * Checks the finished dashboard page as one string, and the chart library served beside it.
 * Display texts are passed in as key and value pairs and must come out as a script object that no
 * text can break out of. The page may load its script only from its own station.
 */
#include "dashboard/dashboard_page.h"

#include "dashboard/chart_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tesvar::dashboard {
namespace {

TEST(DashboardPage, TextsGoInAsDataThatCannotEndTheScript) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"IDS_DASH_TITLE", "生产线"},
      {"IDS_DASH_NONE", "</script><script>alert(1)</script>"},
  };
  const std::string page = DashboardPage(HtmlLanguage("Simplified Chinese"), texts);
  EXPECT_NE(page.find("<html lang=\"zh-Hans\">"), std::string::npos);
  EXPECT_NE(page.find("const T = {\"IDS_DASH_TITLE\":\"生产线\",\"IDS_DASH_NONE\":\"\\u003c/script\\u003e"),
            std::string::npos);
  // An HTML parser ends a script element at the first closing tag, even inside a quoted JavaScript
  // string, so the raw text must not appear.
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(page.find("@TEXTS@"), std::string::npos);
  // Nothing is fetched from another origin: the charts come from the station.
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"/chart.js\"></script>"), std::string::npos);
}

TEST(DashboardPage, TheChartScriptIsThePinnedLibraryWhole) {
  const std::string_view script = ChartScript();
  // The 19 characters are the licence comment's start up to the major version, so a minor update
  // passes and a new major version fails.
  EXPECT_EQ(script.substr(0, 19), "/*!\n * Chart.js v4.");
  // The library ends with its source map's reference, not cut short.
  EXPECT_NE(script.rfind("sourceMappingURL=chart.umd.min.js.map"), std::string_view::npos);
  EXPECT_EQ(script.find('\0'), std::string_view::npos);
}

TEST(DashboardPage, LanguageOfEachSection) {
  EXPECT_EQ(HtmlLanguage("English"), "en");
  EXPECT_EQ(HtmlLanguage("Simplified Chinese"), "zh-Hans");
  EXPECT_EQ(HtmlLanguage("Traditional Chinese"), "zh-Hant");
}

}  // namespace
}  // namespace tesvar::dashboard
