/*
 * Turns a lot's figures into an HTML page and, for a lot too large to list, its chips into a CSV
 * file beside it. WriteLotReport tallies the records, reads the store again for the CSV if the
 * chip count calls for it, and writes the page last. LotReportHtml appends the page to one string
 * from top to bottom, with Row, List and BarChart making the parts. Text from records or the
 * language must pass through Html exactly once on its way into the page: some helpers do that
 * themselves, while others take finished markup.
 */
#include "dashboard/lot_report.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

#include "common/text.h"
#include "common/utf8_text.h"
#include "records/csv_export.h"
#include "records/record.h"

namespace tesvar::dashboard {

namespace {

using records::RunResult;

// Record texts may hold anything: broken UTF-8 becomes U+FFFD, markup text.
std::string Html(const std::string& text) {
  // Working byte by byte is sound after the conversion, since the bytes of a multibyte UTF-8
  // character never equal an ASCII markup character. Quotes are replaced too, so the result also
  // fits inside an attribute such as lang.
  std::string out;
  for (char c : ToUtf8(FromUtf8(text))) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Serial 255 reads 255 in decimal and FF in hexadecimal, without prefix or leading zeros. The
// largest 64-bit value takes 20 decimal digits, which the buffer holds with its terminator.
std::string Serial(uint64_t serial, bool decimal) {
  char text[24];
  std::snprintf(text, sizeof text, decimal ? "%llu" : "%llX", static_cast<unsigned long long>(serial));
  return text;
}

std::string YieldText(uint64_t good, uint64_t failed) {
  const std::optional<uint32_t> permille = YieldPermille(good, failed);
  if (!permille) return "–";
  // 987 gives 98.7 % and 1000 gives 100.0 %, in integer arithmetic.
  return std::to_string(*permille / 10) + "." + std::to_string(*permille % 10) + " %";
}

// Cells go in as markup, unchanged: the caller escapes record texts first. List, by contrast,
// escapes its items itself.
std::string Row(std::initializer_list<std::string> cells, bool head = false) {
  std::string out = "<tr>";
  for (const std::string& c : cells) out += (head ? "<th>" : "<td>") + c + (head ? "</th>" : "</td>");
  return out + "</tr>\n";
}

std::string List(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Html(items[i]);
  return out;
}

// Horizontal bars, good in green and failed in red, one per label.
std::string BarChart(const std::vector<std::tuple<std::string, uint64_t, uint64_t>>& bars, const char* id) {
  const int labelWidth = 260, barWidth = 420, rowHeight = 22;
  // Starts at 1 so that the widths below never divide by zero when all counts are 0.
  uint64_t most = 1;
  for (const auto& [label, good, failed] : bars) most = std::max(most, good + failed);
  const int height = rowHeight * static_cast<int>(bars.size()) + 4;
  std::string svg = "<svg id=\"" + std::string(id) + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(labelWidth + barWidth + 70) + "\" height=\"" + std::to_string(height) + "\">\n";
  int y = 2;
  for (const auto& [label, good, failed] : bars) {
    // The bar with the highest total fills barWidth and the others scale to it. With most at 200,
    // 150 good and 50 failed chips give 315 and 105 pixels, and the counts start at 260 + 420 + 6
    // = 686, within the 70 pixels kept free on the right.
    const double g = static_cast<double>(good) * barWidth / static_cast<double>(most);
    const double f = static_cast<double>(failed) * barWidth / static_cast<double>(most);
    // Holds only numbers and fixed markup; the label, which can be of any length, is appended as a
    // string below so that it cannot cut the shape short.
    char shape[512];
    std::snprintf(shape, sizeof shape,
                  "<rect class=\"good\" x=\"%d\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"#2e9e48\"/>"
                  "<rect class=\"failed\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"#c0392b\"/>"
                  "<text x=\"%.1f\" y=\"%d\" font-size=\"12\">%llu / %llu</text>\n",
                  labelWidth, y + 3, g, rowHeight - 6, labelWidth + g, y + 3, f, rowHeight - 6, labelWidth + g + f + 6,
                  y + 15, static_cast<unsigned long long>(good), static_cast<unsigned long long>(failed));
    svg += "<text x=\"0\" y=\"" + std::to_string(y + 15) + "\" font-size=\"12\">" + Html(label) + "</text>" + shape;
    y += rowHeight;
  }
  return svg + "</svg>\n";
}

// The keys LotReportHtml asks for. A key added there belongs here as well, since LotReportTextKeys
// hands out this list.
constexpr const char* kKeys[] = {
    "IDS_LOT_TITLE",    "IDS_LOT_DAYS_FROM", "IDS_LOT_DAYS_TO",    "IDS_LOT_ALL_UTC",   "IDS_LOT_PROJECTS",
    "IDS_LOT_SERIALS",  "IDS_LOT_GOOD",      "IDS_LOT_FAILED",     "IDS_LOT_NO_OUTCOME", "IDS_LOT_YIELD",
    "IDS_LOT_SPAN",     "IDS_LOT_PER_HOUR",  "IDS_LOT_VERSIONS",   "IDS_LOT_USERS",     "IDS_LOT_SITES",
    "IDS_LOT_COMPUTER", "IDS_LOT_WRITER",    "IDS_LOT_UNKNOWN",    "IDS_LOT_FAILURES",  "IDS_LOT_ERROR",
    "IDS_LOT_MESSAGE",  "IDS_LOT_CHIP_COUNT", "IDS_LOT_NONE",      "IDS_LOT_CHIPS",     "IDS_LOT_CHIPS_LISTED",
    "IDS_LOT_IN_CSV",   "IDS_LOT_TIME",      "IDS_LOT_CODE",       "IDS_LOT_SERIAL",    "IDS_LOT_RESULT",
};

// The texts of one language, as markup; a key without its text stands for it.
class Texts {
 public:
  // Keeps a reference, so the language must outlive this object.
  explicit Texts(const ReportLanguage& language) : language_(language) {}
  std::string operator()(const char* key) const { return Html(Raw(key)); }
  // The parameter goes in as plain text and is escaped together with the sentence around it;
  // escaping it beforehand would show the entities on the page.
  std::string operator()(const char* key, const std::string& parameter) const {
    return Html(ToUtf8(FormatWithOneString(FromUtf8(Raw(key)), FromUtf8(parameter))));
  }

 private:
  std::string Raw(const char* key) const {
    for (const auto& [k, text] : language_.texts) {
      if (k == key) return text;
    }
    return key;
  }
  const ReportLanguage& language_;
};

// The break rules serve printing: a heading stays with what follows it and a table row is not
// split across pages.
constexpr char kStyle[] =
    "body{font-family:\"Segoe UI\",\"Microsoft YaHei\",\"WenQuanYi Micro Hei\",sans-serif;color:#1d2733;margin:24px}"
    "h1{font-size:22px;margin:0 0 4px}h2{font-size:16px;margin:20px 0 6px;break-after:avoid}"
    "table{border-collapse:collapse;font-size:12px}th,td{border-bottom:1px solid #d9dee3;padding:2px 10px 2px 0;"
    "text-align:left}td.n{text-align:right}dl{display:grid;grid-template-columns:max-content auto;gap:2px 16px;"
    "font-size:13px}dt{font-weight:bold}dd{margin:0}.note{font-size:12px;color:#52606d}"
    "tr{break-inside:avoid}@page{margin:15mm}";

}  // namespace

std::span<const char* const> LotReportTextKeys() { return kKeys; }

std::string LotReportHtml(const LotFigures& f, const ReportLanguage& language, const std::string& fromDay,
                          const std::string& toDay, const std::string& csvName) {
  const Texts t(language);
  std::string h = "<!DOCTYPE html>\n<html lang=\"" + Html(language.htmlLang) +
                  "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + t("IDS_LOT_TITLE") + " " + Html(fromDay) +
                  (toDay == fromDay ? "" : " – " + Html(toDay)) + "</title>\n<style>" + kStyle +
                  "</style>\n</head>\n<body>\n";
  h += "<h1>" + t("IDS_LOT_TITLE") + "</h1>\n<p class=\"note\">" + t("IDS_LOT_DAYS_FROM", fromDay) + " " +
       t("IDS_LOT_DAYS_TO", toDay) + " " + t("IDS_LOT_ALL_UTC") + "</p>\n<dl>\n";
  // The value is written as markup, so that the serial ranges can hold line breaks; callers escape
  // plain texts themselves.
  const auto item = [&](const char* term, const std::string& value, const char* id) {
    h += "<dt>" + t(term) + "</dt><dd id=\"" + id + "\">" + value + "</dd>\n";
  };
  item("IDS_LOT_PROJECTS", f.projects.empty() ? "–" : List(f.projects), "projects");
  std::string ranges;
  for (const LotSerialRange& s : f.serials) {
    // One line per code, with the distinct serials in brackets: hexadecimal serials 1, 2 and A
    // read 1 – A (3), which shows that the range has holes.
    ranges += (ranges.empty() ? "" : "<br>") + records::CodeText(s.code) + ": " + Serial(s.lowest, s.decimal) +
              " – " + Serial(s.highest, s.decimal) + " (" + std::to_string(s.count) + ")";
  }
  item("IDS_LOT_SERIALS", ranges.empty() ? "–" : ranges, "serials");
  item("IDS_LOT_GOOD", std::to_string(f.good), "good");
  item("IDS_LOT_FAILED", std::to_string(f.failed), "failed");
  item("IDS_LOT_NO_OUTCOME", std::to_string(f.unknown), "unknown");
  item("IDS_LOT_YIELD", YieldText(f.good, f.failed), "yield");
  item("IDS_LOT_SPAN", f.firstUtc.empty() ? "–" : Html(f.firstUtc) + " – " + Html(f.lastUtc), "span");
  const std::optional<double> rate = ChipsPerHour(f);
  // The dash stays when there is no rate to print.
  char perHour[32] = "–";
  if (rate) std::snprintf(perHour, sizeof perHour, "%.1f", *rate);
  item("IDS_LOT_PER_HOUR", perHour, "throughput");
  item("IDS_LOT_VERSIONS", f.versions.empty() ? "–" : List(f.versions), "versions");
  item("IDS_LOT_USERS", f.users.empty() ? "–" : List(f.users), "users");
  h += "</dl>\n";

  h += "<h2>" + t("IDS_LOT_SITES") + "</h2>\n";
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> siteBars;
  std::string sites = Row({t("IDS_LOT_COMPUTER"), t("IDS_LOT_WRITER"), t("IDS_LOT_GOOD"), t("IDS_LOT_FAILED"),
                           t("IDS_LOT_UNKNOWN"), t("IDS_LOT_YIELD")},
                          true);
  for (const LotSite& s : f.sites) {
    // The chart label takes the first 8 characters of the identity to fit its column, while the
    // table below shows it whole. It stays unescaped here because BarChart escapes its labels.
    siteBars.emplace_back(s.computer + " · " + s.writerName + " " + s.writerIdentity.substr(0, 8), s.good, s.failed);
    sites += Row({Html(s.computer), Html(s.writerName + " " + s.writerIdentity), std::to_string(s.good),
                  std::to_string(s.failed), std::to_string(s.unknown), YieldText(s.good, s.failed)});
  }
  h += BarChart(siteBars, "siteChart") + "<table id=\"sites\">\n" + sites + "</table>\n";

  h += "<h2>" + t("IDS_LOT_FAILURES") + "</h2>\n";
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> causeBars;
  std::string causes = Row({t("IDS_LOT_ERROR"), t("IDS_LOT_MESSAGE"), t("IDS_LOT_CHIP_COUNT")}, true);
  for (const FailureCount& c : f.failures) {
    // The good count is 0, so the bar is all red and a cause with 12 chips is marked 0 / 12.
    causeBars.emplace_back(records::ErrorText(c.error) + " " + c.message, 0, c.count);
    causes += Row({records::ErrorText(c.error), Html(c.message), std::to_string(c.count)});
  }
  h += (f.failures.empty() ? "<p>" + t("IDS_LOT_NONE") + "</p>\n"
                           : BarChart(causeBars, "failureChart") + "<table id=\"failures\">\n" + causes + "</table>\n");

  h += "<h2>" + t("IDS_LOT_CHIPS") + "</h2>\n";
  // The same limit at which LotTally::Add drops its chips: above it f.chips is empty, and a table
  // would wrongly show a lot without chips.
  if (f.chipCount > kListedLotChips) {
    h += "<p id=\"chipsInCsv\">" + t("IDS_LOT_CHIPS_LISTED", std::to_string(f.chipCount)) + ": " +
         t("IDS_LOT_IN_CSV", csvName) + "</p>\n";
  } else {
    h += "<table id=\"chips\">\n" +
         Row({t("IDS_LOT_TIME"), t("IDS_LOT_COMPUTER"), t("IDS_LOT_WRITER"), t("IDS_LOT_CODE"), t("IDS_LOT_SERIAL"),
              t("IDS_LOT_RESULT"), t("IDS_LOT_ERROR"), t("IDS_LOT_MESSAGE")},
             true);
    for (const records::Record& r : f.chips) {
      const records::Attempt& a = r.attempt;
      h += Row({Html(a.timeUtc), Html(a.computer), Html(a.writerName), records::CodeText(a.code), Html(a.serialText),
                std::string(records::ResultName(r.Result())),
                r.Result() == RunResult::Failed ? records::ErrorText(r.outcome->error) : "",
                r.Result() == RunResult::Failed ? Html(r.outcome->message) : ""});
    }
    h += "</table>\n";
  }
  return h + "</body>\n</html>\n";
}

records::StoreStatus ExportLotCsv(records::RecordStore& store, const LotFilter& filter,
                                  const records::CsvSink& sink) {
  records::CsvPieces pieces(records::CsvHeader(), sink);
  return pieces.Finish(store.ForEachRecord(filter.fromUtc, [&](const records::Record& r) {
    if (!filter.toUtc.empty() && r.attempt.timeUtc >= filter.toUtc) return false;
    // A record outside the lot yields true and the read goes on; for one inside, the result of Add
    // decides, so a false from it ends the read.
    return !InLot(filter, r) || pieces.Add(records::CsvLine(r));
  }));
}

// lot.html and lot.HTM become lot.csv. Any other ending is kept, so lot.Html becomes lot.Html.csv,
// and so is a path that is nothing but the extension.
std::string LotCsvPath(const std::string& htmlPath) {
  for (const char* extension : {".html", ".htm", ".HTML", ".HTM"}) {
    const std::string e = extension;
    if (htmlPath.size() > e.size() && htmlPath.compare(htmlPath.size() - e.size(), e.size(), e) == 0) {
      return htmlPath.substr(0, htmlPath.size() - e.size()) + ".csv";
    }
  }
  return htmlPath + ".csv";
}

records::StoreStatus WriteLotReport(records::RecordStore& store, const LotFilter& filter,
                                    const ReportLanguage& language, const std::string& fromDay,
                                    const std::string& toDay, const std::string& htmlPath) {
  LotFigures figures;
  if (records::StoreStatus s = ReadLotFigures(store, filter, figures); !s.Ok()) return s;
  const std::string csvPath = LotCsvPath(htmlPath);
  // The tally has kept no chips of such a lot, so the store is read a second time. The CSV comes
  // before the page: if it fails, no page is written that points to it.
  if (figures.chipCount > kListedLotChips) {
    const records::StoreStatus s = records::WriteCsvFile(
        csvPath, [&](const records::CsvSink& sink) { return ExportLotCsv(store, filter, sink); });
    if (!s.Ok()) return s;
  }
  const size_t slash = csvPath.find_last_of("/\\");
  // The page names the CSV without its folder, since both lie side by side. Either kind of slash
  // may separate the folders.
  const std::string html = LotReportHtml(figures, language, fromDay, toDay,
                                         slash == std::string::npos ? csvPath : csvPath.substr(slash + 1));
  // The CSV writer serves for the page as well, which goes out as a single piece. A sink that
  // refuses it becomes a failure status naming the path.
  return records::WriteCsvFile(htmlPath, [&](const records::CsvSink& sink) {
    return sink(html) ? records::StoreStatus::Success()
                      : records::StoreStatus::Failure(records::StoreCode::Unavailable, htmlPath + ": cannot be written");
  });
}

}  // namespace tesvar::dashboard
