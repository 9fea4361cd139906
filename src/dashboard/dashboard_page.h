#pragma once
// The dashboard's one page: markup, style and script in the program, so a
// factory network without internet loads nothing from outside. Its texts
// come from Setting.ini in the profile's language.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace tesvar::dashboard {

inline constexpr char kPageScriptPath[] = "/dashboard.js";

// Every answer's policy: scripts only from the station itself, and none
// inline, so that a text that slipped into a page could not run.
inline constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
    "base-uri 'none'; form-action 'none'";

// The keys of the page's texts, all in every language section.
std::span<const char* const> PageTextKeys();

// `htmlLang` as the lang attribute takes it ("en", "zh-Hans", "zh-Hant").
std::string DashboardPage(const std::string& htmlLang);

// The page's script with its texts (UTF-8, key and text), served at
// kPageScriptPath; the page offers a lot report of at most `reportMaxDays`
// local days (0: any).
std::string DashboardScript(std::span<const std::pair<std::string, std::string>> texts, uint32_t reportMaxDays = 0);

// The lang attribute for a language section of Setting.ini.
std::string HtmlLanguage(const std::string& section);

}  // namespace tesvar::dashboard
