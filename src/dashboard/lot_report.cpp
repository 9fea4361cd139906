#include "dashboard/lot_report.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

#include "common/utf8_text.h"
#include "records/csv_export.h"
#include "records/record.h"

namespace tesvar::dashboard {

namespace {

using records::RunResult;

// Record texts may hold anything: broken UTF-8 becomes U+FFFD, markup text.
std::string Html(const std::string& text) {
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

std::string Serial(uint64_t serial, bool decimal) {
  char text[24];
  std::snprintf(text, sizeof text, decimal ? "%llu" : "%llX", static_cast<unsigned long long>(serial));
  return text;
}

std::string YieldText(uint64_t good, uint64_t failed) {
  const std::optional<uint32_t> permille = YieldPermille(good, failed);
  if (!permille) return "–";
  return std::to_string(*permille / 10) + "." + std::to_string(*permille % 10) + " %";
}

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
  uint64_t most = 1;
  for (const auto& [label, good, failed] : bars) most = std::max(most, good + failed);
  const int height = rowHeight * static_cast<int>(bars.size()) + 4;
  std::string svg = "<svg id=\"" + std::string(id) + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(labelWidth + barWidth + 70) + "\" height=\"" + std::to_string(height) + "\">\n";
  int y = 2;
  for (const auto& [label, good, failed] : bars) {
    const double g = static_cast<double>(good) * barWidth / static_cast<double>(most);
    const double f = static_cast<double>(failed) * barWidth / static_cast<double>(most);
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

constexpr char kStyle[] =
    "body{font-family:\"Segoe UI\",\"Microsoft YaHei\",\"WenQuanYi Micro Hei\",sans-serif;color:#1d2733;margin:24px}"
    "h1{font-size:22px;margin:0 0 4px}h2{font-size:16px;margin:20px 0 6px;break-after:avoid}"
    "table{border-collapse:collapse;font-size:12px}th,td{border-bottom:1px solid #d9dee3;padding:2px 10px 2px 0;"
    "text-align:left}td.n{text-align:right}dl{display:grid;grid-template-columns:max-content auto;gap:2px 16px;"
    "font-size:13px}dt{font-weight:bold}dd{margin:0}.note{font-size:12px;color:#52606d}"
    "tr{break-inside:avoid}@page{margin:15mm}";

}  // namespace

std::string LotReportHtml(const LotFigures& f, const std::string& fromDay, const std::string& toDay,
                          const std::string& csvName) {
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Lot report " +
                  Html(fromDay) + (toDay == fromDay ? "" : " – " + Html(toDay)) + "</title>\n<style>" + kStyle +
                  "</style>\n</head>\n<body>\n";
  h += "<h1>Lot report</h1>\n<p class=\"note\">Local days " + Html(fromDay) + " to " + Html(toDay) +
       ". Every time in this report is UTC.</p>\n<dl>\n";
  const auto item = [&](const std::string& term, const std::string& value, const char* id) {
    h += "<dt>" + term + "</dt><dd id=\"" + id + "\">" + value + "</dd>\n";
  };
  item("Projects", f.projects.empty() ? "–" : List(f.projects), "projects");
  std::string ranges;
  for (const LotSerialRange& s : f.serials) {
    ranges += (ranges.empty() ? "" : "<br>") + records::CodeText(s.code) + ": " + Serial(s.lowest, s.decimal) +
              " – " + Serial(s.highest, s.decimal) + " (" + std::to_string(s.count) + ")";
  }
  item("Codes and serial numbers", ranges.empty() ? "–" : ranges, "serials");
  item("Good", std::to_string(f.good), "good");
  item("Failed", std::to_string(f.failed), "failed");
  item("Unknown (no outcome)", std::to_string(f.unknown), "unknown");
  item("Yield", YieldText(f.good, f.failed), "yield");
  item("First and last chip (UTC)", f.firstUtc.empty() ? "–" : Html(f.firstUtc) + " – " + Html(f.lastUtc), "span");
  const std::optional<double> rate = ChipsPerHour(f);
  char perHour[32] = "–";
  if (rate) std::snprintf(perHour, sizeof perHour, "%.1f", *rate);
  item("Chips per hour", perHour, "throughput");
  item("Station versions", f.versions.empty() ? "–" : List(f.versions), "versions");
  item("Users", f.users.empty() ? "–" : List(f.users), "users");
  h += "</dl>\n";

  h += "<h2>Per station and writer</h2>\n";
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> siteBars;
  std::string sites = Row({"Computer", "Writer", "Good", "Failed", "Unknown", "Yield"}, true);
  for (const LotSite& s : f.sites) {
    siteBars.emplace_back(s.computer + " · " + s.writerName + " " + s.writerIdentity.substr(0, 8), s.good, s.failed);
    sites += Row({Html(s.computer), Html(s.writerName + " " + s.writerIdentity), std::to_string(s.good),
                  std::to_string(s.failed), std::to_string(s.unknown), YieldText(s.good, s.failed)});
  }
  h += BarChart(siteBars, "siteChart") + "<table id=\"sites\">\n" + sites + "</table>\n";

  h += "<h2>Failures by cause</h2>\n";
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> causeBars;
  std::string causes = Row({"Error", "Message", "Chips"}, true);
  for (const FailureCount& c : f.failures) {
    causeBars.emplace_back(records::ErrorText(c.error) + " " + c.message, 0, c.count);
    causes += Row({records::ErrorText(c.error), Html(c.message), std::to_string(c.count)});
  }
  h += (f.failures.empty() ? std::string("<p>None.</p>\n")
                           : BarChart(causeBars, "failureChart") + "<table id=\"failures\">\n" + causes + "</table>\n");

  h += "<h2>Chips</h2>\n";
  if (f.chips.size() > kListedLotChips) {
    h += "<p id=\"chipsInCsv\">" + std::to_string(f.chips.size()) + " chips: listed in " + Html(csvName) +
         ", beside this report.</p>\n";
  } else {
    h += "<table id=\"chips\">\n" +
         Row({"Time (UTC)", "Computer", "Writer", "Code", "Serial", "Result", "Error", "Message"}, true);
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

std::string LotCsvPath(const std::string& htmlPath) {
  for (const char* extension : {".html", ".htm", ".HTML", ".HTM"}) {
    const std::string e = extension;
    if (htmlPath.size() > e.size() && htmlPath.compare(htmlPath.size() - e.size(), e.size(), e) == 0) {
      return htmlPath.substr(0, htmlPath.size() - e.size()) + ".csv";
    }
  }
  return htmlPath + ".csv";
}

records::StoreStatus WriteLotReport(records::RecordStore& store, const LotFilter& filter, const std::string& fromDay,
                                    const std::string& toDay, const std::string& htmlPath) {
  LotFigures figures;
  if (records::StoreStatus s = ReadLotFigures(store, filter, figures); !s.Ok()) return s;
  const std::string csvPath = LotCsvPath(htmlPath);
  if (figures.chips.size() > kListedLotChips) {
    const records::StoreStatus s = records::WriteCsvFile(csvPath, [&](const records::CsvSink& sink) {
      std::string csv = records::CsvPreamble();
      for (const records::Record& r : figures.chips) csv += records::CsvLine(r);
      return sink(csv) ? records::StoreStatus::Success()
                       : records::StoreStatus::Failure(records::StoreCode::Unavailable, csvPath + ": cannot be written");
    });
    if (!s.Ok()) return s;
  }
  const size_t slash = csvPath.find_last_of("/\\");
  const std::string html =
      LotReportHtml(figures, fromDay, toDay, slash == std::string::npos ? csvPath : csvPath.substr(slash + 1));
  return records::WriteCsvFile(htmlPath, [&](const records::CsvSink& sink) {
    return sink(html) ? records::StoreStatus::Success()
                      : records::StoreStatus::Failure(records::StoreCode::Unavailable, htmlPath + ": cannot be written");
  });
}

}  // namespace tesvar::dashboard
