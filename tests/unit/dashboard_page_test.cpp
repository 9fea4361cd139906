/*
 * Searches the generated dashboard page, its scripts and its policy text for what must and must
 * not be in them. The texts of the chosen language travel in the script as data, while the page
 * only refers to two scripts by address. The content security policy has to match that split,
 * since it allows scripts from the page's own origin alone.
 */
#include "dashboard/dashboard_page.h"

#include "dashboard/chart_script.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace tesvar::dashboard {
namespace {

TEST(DashboardPage, TextsGoInAsDataThatCannotEndTheScript) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"IDS_DASH_TITLE", "生产线"},
      {"IDS_DASH_NONE", "</script><script>alert(1)</script>"},
      {"IDS_DASH_REPORT_TOO_WIDE", "@MAXDAYS@ %s"},
  };
  const std::string script = DashboardScript(texts, 92);
  EXPECT_NE(script.find("const REPORT_MAX_DAYS = 92;"), std::string::npos);
  EXPECT_NE(script.find("\"@MAXDAYS@ %s\""), std::string::npos) << "a text is never filled in";
  EXPECT_NE(script.find("const T = {\"IDS_DASH_TITLE\":\"生产线\",\"IDS_DASH_NONE\":\"\\u003c/script\\u003e"),
            std::string::npos);
  EXPECT_EQ(script.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(script.find("@TEXTS@"), std::string::npos);
  EXPECT_EQ(script.find("http"), std::string::npos);
}

// The policy lets no inline script run, so the page has none: its texts
// and code come from scripts the station serves.
TEST(DashboardPage, ThePageRunsNoInlineScript) {
  const std::string page = DashboardPage(HtmlLanguage("Simplified Chinese"));
  EXPECT_NE(page.find("<html lang=\"zh-Hans\">"), std::string::npos);
  // Nothing is fetched from another origin: the charts come from the station.
  EXPECT_EQ(page.find("http"), std::string::npos);
  std::vector<std::string> scripts;
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) {
    const size_t end = page.find("</script>", at);
    ASSERT_NE(end, std::string::npos);
    // Keeps the opening tag and whatever follows it up to the closing one, so any inline code
    // would show up in the comparison below.
    scripts.push_back(page.substr(at, end - at));
  }
  EXPECT_EQ(scripts, (std::vector<std::string>{"<script src=\"/chart.js\">", "<script src=\"/dashboard.js\">"}));
  EXPECT_FALSE(std::regex_search(page, std::regex("\\son[a-z]+\\s*=", std::regex::icase))) << "an inline handler";
  EXPECT_EQ(page.find("javascript:"), std::string::npos);

  const std::string_view policy = kContentSecurityPolicy;
  const size_t scriptSrc = policy.find("script-src ");
  ASSERT_NE(scriptSrc, std::string_view::npos);
  // Takes the directive up to its ';' and compares it whole, so an added source such as
  // 'unsafe-inline' fails. Without a ';' the length is simply too large and substr stops at the
  // end.
  EXPECT_EQ(policy.substr(scriptSrc, policy.find(';', scriptSrc) - scriptSrc), "script-src 'self'");
  EXPECT_NE(policy.find("default-src 'none'"), std::string_view::npos);
}

TEST(DashboardPage, TheChartScriptIsThePinnedLibraryWhole) {
  const std::string_view script = ChartScript();
  EXPECT_EQ(script.substr(0, 19), "/*!\n * Chart.js v4.");
  // The library ends with its source map's reference, not cut short.
  EXPECT_NE(script.rfind("sourceMappingURL=chart.umd.min.js.map"), std::string_view::npos);
  // A zero byte would mean that an array's terminator or padding was counted as script.
  EXPECT_EQ(script.find('\0'), std::string_view::npos);
}

TEST(DashboardPage, LanguageOfEachSection) {
  EXPECT_EQ(HtmlLanguage("English"), "en");
  EXPECT_EQ(HtmlLanguage("Simplified Chinese"), "zh-Hans");
  EXPECT_EQ(HtmlLanguage("Traditional Chinese"), "zh-Hant");
}

}  // namespace
}  // namespace tesvar::dashboard
