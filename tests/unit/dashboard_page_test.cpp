#include "dashboard/dashboard_page.h"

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
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(page.find("@TEXTS@"), std::string::npos);
  // Nothing is fetched from another origin.
  size_t addresses = 0;
  for (size_t at = page.find("http"); at != std::string::npos; at = page.find("http", at + 1)) ++addresses;
  EXPECT_EQ(addresses, 1u);
  EXPECT_NE(page.find("\"http://www.w3.org/2000/svg\""), std::string::npos);
}

TEST(DashboardPage, LanguageOfEachSection) {
  EXPECT_EQ(HtmlLanguage("English"), "en");
  EXPECT_EQ(HtmlLanguage("Simplified Chinese"), "zh-Hans");
  EXPECT_EQ(HtmlLanguage("Traditional Chinese"), "zh-Hant");
}

}  // namespace
}  // namespace tesvar::dashboard
