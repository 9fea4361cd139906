#include "dashboard/dashboard_page.h"

#include "dashboard/figures_json.h"

namespace tesvar::dashboard {

namespace {

constexpr const char* kKeys[] = {
    "IDS_DASH_TITLE",   "IDS_DASH_RUNNING",  "IDS_DASH_IDLE",     "IDS_DASH_STOPPED",  "IDS_DASH_LAST_CHIP",
    "IDS_DASH_NONE",    "IDS_DASH_TODAY",    "IDS_DASH_GOOD",     "IDS_DASH_FAILED",   "IDS_DASH_UNKNOWN",
    "IDS_DASH_YIELD",   "IDS_DASH_PER_HOUR", "IDS_DASH_CHART",    "IDS_DASH_FAILURES", "IDS_DASH_ERROR",
    "IDS_DASH_MESSAGE", "IDS_DASH_COUNT",    "IDS_DASH_WRITERS",  "IDS_DASH_WRITER",   "IDS_DASH_CHIPS",
    "IDS_DASH_SERIALS", "IDS_DASH_CODE",     "IDS_DASH_LOWEST",   "IDS_DASH_HIGHEST",    "IDS_DASH_USED",
    "IDS_DASH_GAPS",    "IDS_DASH_UPDATED",  "IDS_DASH_OFFLINE",
    "IDS_DASH_REPORT",  "IDS_DASH_REPORT_CSV",
};

// @LANG@ and @TEXTS@ are filled in; the texts go in as a JSON object whose
// strings cannot end the script.
constexpr char kPage[] = R"PAGE(<!DOCTYPE html>
<html lang="@LANG@">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title></title>
<style>
body { font-family: "Segoe UI", "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; margin: 0; background: #f2f4f7; color: #1d2733; }
header { background: #1d3a5c; color: #fff; padding: 10px 16px; display: flex; justify-content: space-between; align-items: baseline; }
header h1 { font-size: 20px; margin: 0; }
#status { font-size: 13px; }
#offline { background: #c0392b; color: #fff; font-weight: bold; padding: 8px 16px; }
main { padding: 12px 16px; }
#tiles { display: flex; flex-wrap: wrap; gap: 10px; }
.tile { background: #fff; border-radius: 6px; padding: 10px 12px; width: 270px; border-left: 8px solid #9aa5b1; box-shadow: 0 1px 2px rgba(0,0,0,.15); }
.tile.running { border-left-color: #2e9e48; }
.tile.idle { border-left-color: #e0a020; }
.tile.stopped { border-left-color: #c0392b; }
.tile h2 { font-size: 15px; margin: 0 0 2px; }
.tile .folder, .tile .site { font-size: 12px; color: #52606d; overflow-wrap: anywhere; }
.tile .state { font-weight: bold; margin: 4px 0; }
.tile table { border-collapse: collapse; font-size: 13px; width: 100%; }
.tile td { padding: 1px 0; }
.tile td.n { text-align: right; font-weight: bold; }
.tile .spark { display: block; margin-top: 6px; }
section { background: #fff; border-radius: 6px; margin-top: 12px; padding: 10px 12px; box-shadow: 0 1px 2px rgba(0,0,0,.15); }
section h2 { font-size: 16px; margin: 0 0 8px; }
table.list { border-collapse: collapse; font-size: 13px; }
table.list th, table.list td { border-bottom: 1px solid #d9dee3; padding: 3px 10px 3px 0; text-align: left; }
table.list td.n { text-align: right; }
.legend span { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 12px; vertical-align: middle; }
.good { background: #2e9e48; } .failed { background: #c0392b; }
.row { display: flex; flex-wrap: wrap; gap: 12px; }
.row section { flex: 1 1 420px; }
</style>
</head>
<body>
<header><h1 id="title"></h1><span id="status"></span></header>
<div id="offline" role="alert" hidden></div>
<main>
<div id="tiles"></div>
<section><h2 id="chartTitle"></h2><div class="legend"><span class="good"></span><b id="legendGood"></b><span class="failed"></span><b id="legendFailed"></b></div><svg id="chart" width="960" height="220" role="img"></svg></section>
<div class="row">
<section><h2 id="failuresTitle"></h2><table class="list" id="failures"></table></section>
<section><h2 id="writersTitle"></h2><table class="list" id="writers"></table></section>
</div>
<section><h2 id="serialsTitle"></h2><table class="list" id="serials"></table></section>
<section><h2 id="reportTitle"></h2><input type="date" id="reportFrom"> – <input type="date" id="reportTo">
<a id="reportLink" download></a> · <a id="reportCsvLink" download></a></section>
</main>
<script>
"use strict";
const T = @TEXTS@;
const POLL_MS = 3000;
if (location.search.indexOf("token=") >= 0) history.replaceState(null, "", "/");
document.title = T.IDS_DASH_TITLE;
const byId = id => document.getElementById(id);
byId("title").textContent = T.IDS_DASH_TITLE;
byId("chartTitle").textContent = T.IDS_DASH_CHART;
byId("legendGood").textContent = T.IDS_DASH_GOOD;
byId("legendFailed").textContent = T.IDS_DASH_FAILED;
byId("failuresTitle").textContent = T.IDS_DASH_FAILURES;
byId("writersTitle").textContent = T.IDS_DASH_WRITERS;
byId("serialsTitle").textContent = T.IDS_DASH_SERIALS;
byId("reportTitle").textContent = T.IDS_DASH_REPORT;
byId("reportLink").textContent = T.IDS_DASH_REPORT + " (HTML)";
byId("reportCsvLink").textContent = T.IDS_DASH_REPORT_CSV;
// The lot report of the local days chosen, today's until another is picked.
function localDay(d) {
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
function reportLinks() {
  const from = byId("reportFrom").value, to = byId("reportTo").value || from;
  const query = "?from=" + from + "&to=" + (to < from ? from : to);
  byId("reportLink").href = "/report" + query;
  byId("reportCsvLink").href = "/report.csv" + query;
}
byId("reportFrom").value = byId("reportTo").value = localDay(new Date());
byId("reportFrom").addEventListener("change", reportLinks);
byId("reportTo").addEventListener("change", reportLinks);
reportLinks();

function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function svg(tag, attrs, text) {
  const e = document.createElementNS("http://www.w3.org/2000/svg", tag);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function localTime(utc) {
  const d = new Date(utc);
  // In the page's language, as the operator reads dates and times.
  return isNaN(d) ? utc : d.toLocaleString(document.documentElement.lang || undefined);
}
function fillTable(table, heads, rows, numeric) {
  table.replaceChildren();
  const head = el("tr");
  heads.forEach(h => head.appendChild(el("th", {}, h)));
  table.appendChild(head);
  rows.forEach(r => {
    const tr = el("tr");
    r.forEach((v, i) => tr.appendChild(el("td", numeric[i] ? { "class": "n" } : {}, String(v))));
    table.appendChild(tr);
  });
}
function tile(s) {
  const t = el("div", { "class": "tile " + s.state, "data-computer": s.computer, "data-station": s.stationId,
                        "data-writer": s.writer });
  t.appendChild(el("h2", {}, s.computer));
  // A station that never wrote an audit event has no folder to show; its
  // writer and port name the site all the same.
  if (s.folder) t.appendChild(el("div", { "class": "folder" }, s.folder));
  t.appendChild(el("div", { "class": "site" }, [s.writerName, s.writerPort].filter(x => x).join(" · ")));
  const states = { running: T.IDS_DASH_RUNNING, idle: T.IDS_DASH_IDLE, stopped: T.IDS_DASH_STOPPED };
  t.appendChild(el("div", { "class": "state" }, states[s.state]));
  const c = s.lastChip;
  const last = c ? localTime(c.timeUtc) + "  " + c.code + " / " + c.serial + "  " +
      ({ ok: T.IDS_DASH_GOOD, failed: T.IDS_DASH_FAILED, unknown: T.IDS_DASH_UNKNOWN })[c.result] : T.IDS_DASH_NONE;
  t.appendChild(el("div", { "class": "last" }, T.IDS_DASH_LAST_CHIP + ": " + last));
  const table = el("table");
  [[T.IDS_DASH_TODAY + " · " + T.IDS_DASH_GOOD, s.good, "good"],
   [T.IDS_DASH_TODAY + " · " + T.IDS_DASH_FAILED, s.failed, "failed"],
   [T.IDS_DASH_YIELD, s.yield === null ? "–" : s.yield.toFixed(1) + " %", "yield"],
   [T.IDS_DASH_PER_HOUR, s.chipsLastHour, "perHour"]].forEach(([label, value, name]) => {
    const tr = el("tr");
    tr.appendChild(el("td", {}, label));
    tr.appendChild(el("td", { "class": "n", "data-figure": name }, String(value)));
    table.appendChild(tr);
  });
  t.appendChild(table);
  t.appendChild(spark(s.hours));
  return t;
}
// The station's last 24 hours, bars scaled to its own busiest hour.
function spark(hours) {
  const W = 246, H = 36;
  const box = svg("svg", { width: W, height: H, "class": "spark" });
  const max = Math.max(1, ...hours.map(h => h[0] + h[1]));
  const slot = W / hours.length;
  hours.forEach((h, i) => {
    const good = h[0] * (H - 2) / max, failed = h[1] * (H - 2) / max;
    if (h[0]) box.appendChild(svg("rect", { x: i * slot + 1, y: H - good, width: slot - 2, height: good, fill: "#2e9e48", "data-count": h[0] }));
    if (h[1]) box.appendChild(svg("rect", { x: i * slot + 1, y: H - good - failed, width: slot - 2, height: failed, fill: "#c0392b", "data-count": h[1] }));
  });
  box.appendChild(svg("line", { x1: 0, y1: H - 0.5, x2: W, y2: H - 0.5, stroke: "#9aa5b1" }));
  return box;
}
function drawChart(f) {
  const chart = byId("chart");
  chart.replaceChildren();
  const W = 960, H = 220, left = 40, bottom = 24, top = 8;
  const hours = f.lineHours;
  const max = Math.max(1, ...hours.map(h => h[0] + h[1]));
  const slot = (W - left) / hours.length;
  const scale = (H - bottom - top) / max;
  chart.appendChild(svg("line", { x1: left, y1: H - bottom, x2: W, y2: H - bottom, stroke: "#52606d" }));
  chart.appendChild(svg("text", { x: left - 6, y: top + 10, "text-anchor": "end", "font-size": 11 }, String(max)));
  chart.appendChild(svg("text", { x: left - 6, y: H - bottom, "text-anchor": "end", "font-size": 11 }, "0"));
  hours.forEach((h, i) => {
    const x = left + i * slot + 2, w = slot - 4;
    const good = h[0] * scale, failed = h[1] * scale;
    if (h[0]) chart.appendChild(svg("rect", { x: x, y: H - bottom - good, width: w, height: good, "class": "bar-good", fill: "#2e9e48", "data-count": h[0] }));
    if (h[1]) chart.appendChild(svg("rect", { x: x, y: H - bottom - good - failed, width: w, height: failed, "class": "bar-failed", fill: "#c0392b", "data-count": h[1] }));
    if (i % 3 === 0 || i === hours.length - 1) {
      const d = new Date(f.hourStartsUtc[i]);
      chart.appendChild(svg("text", { x: x + w / 2, y: H - 8, "text-anchor": "middle", "font-size": 11 },
                            String(d.getHours()).padStart(2, "0") + ":00"));
    }
  });
}
function show(f) {
  const tiles = byId("tiles");
  tiles.replaceChildren(...f.stations.map(tile));
  drawChart(f);
  fillTable(byId("failures"), [T.IDS_DASH_ERROR, T.IDS_DASH_MESSAGE, T.IDS_DASH_COUNT],
            f.failures.map(x => [x.error, x.message, x.count]), [false, false, true]);
  fillTable(byId("writers"), [T.IDS_DASH_WRITER, T.IDS_DASH_FAILED, T.IDS_DASH_CHIPS],
            f.writers.map(w => [w.name + " " + w.identity, w.failed, w.total]), [false, true, true]);
  fillTable(byId("serials"), [T.IDS_DASH_CODE, T.IDS_DASH_LOWEST, T.IDS_DASH_HIGHEST, T.IDS_DASH_USED, T.IDS_DASH_GAPS],
            f.serials.map(s => [s.code, s.lowest, s.highest, s.used,
                                s.gapCount + (s.gaps.length ? ": " + s.gaps.join(", ") + (s.gapCount > s.gaps.length ? " …" : "") : "")]),
            [false, true, true, true, false]);
  byId("status").textContent = T.IDS_DASH_UPDATED.replace("%s", localTime(f.nowUtc));
  byId("offline").hidden = true;
}
async function poll() {
  try {
    const r = await fetch("/figures", { cache: "no-store", credentials: "same-origin" });
    if (!r.ok) throw new Error(String(r.status));
    show(await r.json());
  } catch (e) {
    // The last figures stay, with the time they were read.
    const offline = byId("offline");
    offline.textContent = T.IDS_DASH_OFFLINE;
    offline.hidden = false;
  }
  setTimeout(poll, POLL_MS);
}
poll();
</script>
</body>
</html>
)PAGE";

void ReplaceOnce(std::string& text, const std::string& mark, const std::string& value) {
  const size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), value);
}

}  // namespace

std::span<const char* const> PageTextKeys() { return kKeys; }

std::string DashboardPage(const std::string& htmlLang, std::span<const std::pair<std::string, std::string>> texts) {
  std::string json = "{";
  for (size_t i = 0; i < texts.size(); ++i) {
    json += (i ? "," : "") + JsonString(texts[i].first) + ":" + JsonString(texts[i].second);
  }
  json += "}";
  std::string page = kPage;
  ReplaceOnce(page, "@LANG@", htmlLang);
  ReplaceOnce(page, "@TEXTS@", json);
  return page;
}

std::string HtmlLanguage(const std::string& section) {
  if (section == "Simplified Chinese") return "zh-Hans";
  if (section == "Traditional Chinese") return "zh-Hant";
  return "en";
}

}  // namespace tesvar::dashboard
