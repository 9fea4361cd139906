/*
 * Builds the two texts the dashboard serves: the page, and the script that fills it. Both start
 * from a constant template whose marks are replaced in a fresh copy on each call. PageTextKeys
 * lists the texts to look up, and DashboardScript takes them back as pairs, which the script reads
 * as the object T. In the browser the script fetches /figures, whose fields are those FiguresJson
 * writes, redraws tiles, charts and tables, and asks again three seconds after an attempt has
 * ended, so polls do not overlap. A failed attempt shows the offline bar and leaves the last
 * figures standing.
 */
#include "dashboard/dashboard_page.h"

#include "dashboard/chart_script.h"
#include "dashboard/figures_json.h"

namespace tesvar::dashboard {

namespace {

// The script reads these names as fields of T, so a key used there must be listed here too. A
// missing label shows up empty or as the word undefined, but two texts are needed for the script
// to work, since it calls replace on them. Without IDS_DASH_REPORT_TOO_WIDE it stops in its first
// reportLinks call, before polling starts; without IDS_DASH_UPDATED a poll ends in the offline bar
// though the figures arrived. In both texts %s marks where the number of days or the time goes.
constexpr const char* kKeys[] = {
    "IDS_DASH_TITLE",   "IDS_DASH_RUNNING",  "IDS_DASH_IDLE",     "IDS_DASH_STOPPED",  "IDS_DASH_LAST_CHIP",
    "IDS_DASH_NONE",    "IDS_DASH_TODAY",    "IDS_DASH_GOOD",     "IDS_DASH_FAILED",   "IDS_DASH_UNKNOWN",
    "IDS_DASH_YIELD",   "IDS_DASH_PER_HOUR", "IDS_DASH_CHART",    "IDS_DASH_FAILURES", "IDS_DASH_ERROR",
    "IDS_DASH_MESSAGE", "IDS_DASH_COUNT",    "IDS_DASH_WRITERS",  "IDS_DASH_WRITER",   "IDS_DASH_CHIPS",
    "IDS_DASH_SERIALS", "IDS_DASH_CODE",     "IDS_DASH_LOWEST",   "IDS_DASH_HIGHEST",    "IDS_DASH_USED",
    "IDS_DASH_GAPS",    "IDS_DASH_UPDATED",  "IDS_DASH_OFFLINE",
    "IDS_DASH_REPORT",  "IDS_DASH_REPORT_CSV", "IDS_DASH_REPORT_TOO_WIDE", "IDS_DASH_VERSION", "IDS_DASH_FINGERPRINT", "IDS_DASH_AUDIT",
    "IDS_DASH_TIME",    "IDS_DASH_STATION",  "IDS_DASH_USER",     "IDS_DASH_ENGINEER", "IDS_DASH_EVENT",
    "IDS_DASH_OLD",     "IDS_DASH_NEW",      "IDS_DASH_HANDLER",
};

// @LANG@ is filled in. The charts are drawn by the charting library the
// station itself serves at @CHART@; the page's script comes from @SCRIPT@.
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
.tile .folder, .tile .site, .tile .product { font-size: 12px; color: #52606d; overflow-wrap: anywhere; }
.tile .state { font-weight: bold; margin: 4px 0; }
.tile table { border-collapse: collapse; font-size: 13px; width: 100%; }
.tile td { padding: 1px 0; }
.tile td.n { text-align: right; font-weight: bold; }
.tile .spark { position: relative; height: 40px; margin-top: 6px; }
.chart { position: relative; height: 220px; }
.chart.small { height: 160px; }
section { background: #fff; border-radius: 6px; margin-top: 12px; padding: 10px 12px; box-shadow: 0 1px 2px rgba(0,0,0,.15); }
section h2 { font-size: 16px; margin: 0 0 8px; }
table.list { border-collapse: collapse; font-size: 13px; }
table.list th, table.list td { border-bottom: 1px solid #d9dee3; padding: 3px 10px 3px 0; text-align: left; }
table.list td.n { text-align: right; }
table.list td.none { color: #52606d; font-style: italic; }
.row { display: flex; flex-wrap: wrap; gap: 12px; }
.row section { flex: 1 1 420px; min-width: 0; }
</style>
</head>
<body>
<header><h1 id="title"></h1><span id="status"></span></header>
<div id="offline" role="alert" hidden></div>
<main>
<div id="tiles"></div>
<section><h2 id="chartTitle"></h2><div class="chart"><canvas id="chart" role="img"></canvas></div></section>
<div class="row">
<section><h2 id="failuresTitle"></h2><div class="chart small"><canvas id="failuresChart" role="img"></canvas></div>
<table class="list" id="failures"></table></section>
<section><h2 id="writersTitle"></h2><div class="chart small"><canvas id="writersChart" role="img"></canvas></div>
<table class="list" id="writers"></table></section>
</div>
<section><h2 id="serialsTitle"></h2><table class="list" id="serials"></table></section>
<section><h2 id="auditTitle"></h2><table class="list" id="audit"></table></section>
<section><h2 id="reportTitle"></h2><input type="date" id="reportFrom"> – <input type="date" id="reportTo">
<span id="reportLinks"><a id="reportLink" download></a> · <a id="reportCsvLink" download></a></span>
<span id="reportTooWide" role="alert" hidden></span></section>
</main>
<script src="@CHART@"></script>
<script src="@SCRIPT@"></script>
</body>
</html>
)PAGE";

// The page's own script, served beside it so that the page runs no inline
// script. @MAXDAYS@ and @TEXTS@ are filled in, the texts as a JSON object
// whose strings cannot end the script.
constexpr char kScript[] = R"SCRIPT("use strict";
const T = @TEXTS@;
const POLL_MS = 3000;
const REPORT_MAX_DAYS = @MAXDAYS@;
if (location.search.indexOf("token=") >= 0) history.replaceState(null, "", "/");
document.title = T.IDS_DASH_TITLE;
const byId = id => document.getElementById(id);
byId("title").textContent = T.IDS_DASH_TITLE;
byId("chartTitle").textContent = T.IDS_DASH_CHART;
byId("failuresTitle").textContent = T.IDS_DASH_FAILURES;
byId("writersTitle").textContent = T.IDS_DASH_WRITERS;
byId("serialsTitle").textContent = T.IDS_DASH_SERIALS;
byId("auditTitle").textContent = T.IDS_DASH_AUDIT;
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
  // The server refuses a span over its limit; the page says so at once.
  const days = Math.round((Date.parse(to < from ? from : to) - Date.parse(from)) / 86400000) + 1;
  const tooWide = REPORT_MAX_DAYS > 0 && days > REPORT_MAX_DAYS;
  byId("reportLinks").hidden = tooWide;
  byId("reportTooWide").hidden = !tooWide;
  byId("reportTooWide").textContent = T.IDS_DASH_REPORT_TOO_WIDE.replace("%s", REPORT_MAX_DAYS);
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
  // An empty table says so rather than look unfinished.
  if (rows.length === 0) {
    const tr = el("tr");
    tr.appendChild(el("td", { "class": "none", colspan: heads.length }, T.IDS_DASH_NONE));
    table.appendChild(tr);
  }
}
function tile(s) {
  const t = el("div", { "class": "tile " + s.state, "data-computer": s.computer, "data-station": s.stationId,
                        "data-writer": s.writer });
  t.appendChild(el("h2", {}, s.computer));
  // A station that never wrote an audit event has no folder to show; its
  // writer and port name the site all the same.
  if (s.folder) t.appendChild(el("div", { "class": "folder" }, s.folder));
  t.appendChild(el("div", { "class": "site" }, [s.writerName, s.writerPort].filter(x => x).join(" · ")));
  // A site whose latest chip an automated handler's cycle started.
  if (s.handler) t.appendChild(el("div", { "class": "handler" }, T.IDS_DASH_HANDLER));
  // What the station ran at its latest chip: an upgrade or another product shows here.
  t.appendChild(el("div", { "class": "product" }, [s.version && T.IDS_DASH_VERSION + " " + s.version,
      s.fingerprint && T.IDS_DASH_FINGERPRINT + " " + s.fingerprint].filter(x => x).join(" · ")));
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
  const spark = el("div", { "class": "spark" });
  spark.appendChild(el("canvas"));
  t.appendChild(spark);
  return t;
}
const GOOD = "#2e9e48", FAILED = "#c0392b";
Chart.defaults.font.family = getComputedStyle(document.body).fontFamily;
Chart.defaults.animation = false;
Chart.defaults.maintainAspectRatio = false;
// Good and failed chips stacked per hour, or per cause or writer.
function stacked(canvas, horizontal, small) {
  return new Chart(canvas, {
    type: "bar",
    data: { labels: [], datasets: [{ label: T.IDS_DASH_GOOD, backgroundColor: GOOD, data: [] },
                                    { label: T.IDS_DASH_FAILED, backgroundColor: FAILED, data: [] }] },
    options: {
      indexAxis: horizontal ? "y" : "x",
      plugins: { legend: { display: !small } },
      scales: { x: { stacked: true, display: !small, ticks: horizontal ? { precision: 0 } : {} },
                y: { stacked: true, display: !small, beginAtZero: true, ticks: horizontal ? {} : { precision: 0 } } }
    }
  });
}
function setBars(chart, labels, good, failed) {
  chart.data.labels = labels;
  chart.data.datasets[0].data = good;
  chart.data.datasets[1].data = failed;
  chart.update();
}
const lineChart = stacked(byId("chart"), false, false);
const failuresChart = stacked(byId("failuresChart"), true, false);
const writersChart = stacked(byId("writersChart"), true, false);
// Causes have failed chips only.
failuresChart.data.datasets[0].hidden = true;
failuresChart.options.plugins.legend.display = false;
let tileCharts = [];
function hourLabels(f) {
  return f.hourStartsUtc.map(h => String(new Date(h).getHours()).padStart(2, "0") + ":00");
}
function show(f) {
  const tiles = byId("tiles");
  tileCharts.forEach(c => c.destroy());
  tiles.replaceChildren(...f.stations.map(tile));
  const labels = hourLabels(f);
  tileCharts = f.stations.map((s, i) => {
    const c = stacked(tiles.children[i].querySelector(".spark canvas"), false, true);
    setBars(c, labels, s.hours.map(h => h[0]), s.hours.map(h => h[1]));
    return c;
  });
  setBars(lineChart, labels, f.lineHours.map(h => h[0]), f.lineHours.map(h => h[1]));
  // A chart with nothing to draw gives its room to the table.
  byId("failuresChart").parentElement.hidden = f.failures.length === 0;
  byId("writersChart").parentElement.hidden = f.writers.length === 0;
  setBars(failuresChart, f.failures.map(x => x.error + " " + x.message), f.failures.map(() => 0),
          f.failures.map(x => x.count));
  setBars(writersChart, f.writers.map(w => w.name + " " + w.identity.slice(-8)), f.writers.map(w => w.total - w.failed),
          f.writers.map(w => w.failed));
  fillTable(byId("failures"), [T.IDS_DASH_ERROR, T.IDS_DASH_MESSAGE, T.IDS_DASH_COUNT],
            f.failures.map(x => [x.error, x.message, x.count]), [false, false, true]);
  fillTable(byId("writers"), [T.IDS_DASH_WRITER, T.IDS_DASH_FAILED, T.IDS_DASH_CHIPS],
            f.writers.map(w => [w.name + " " + w.identity, w.failed, w.total]), [false, true, true]);
  fillTable(byId("serials"), [T.IDS_DASH_CODE, T.IDS_DASH_LOWEST, T.IDS_DASH_HIGHEST, T.IDS_DASH_USED, T.IDS_DASH_GAPS],
            f.serials.map(s => [s.code, s.lowest, s.highest, s.used,
                                s.gapCount + (s.gaps.length ? ": " + s.gaps.join(", ") + (s.gapCount > s.gaps.length ? " …" : "") : "")]),
            [false, true, true, true, false]);
  fillTable(byId("audit"), [T.IDS_DASH_TIME, T.IDS_DASH_STATION, T.IDS_DASH_USER, T.IDS_DASH_ENGINEER,
                            T.IDS_DASH_EVENT, T.IDS_DASH_OLD, T.IDS_DASH_NEW],
            f.audit.map(e => [localTime(e.timeUtc), e.computer + (e.folder ? " · " + e.folder : ""), e.user,
                              e.engineer ? "✓" : "", e.what, e.old, e.new]),
            [false, false, false, false, false, false, false]);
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
)SCRIPT";

// Puts `value` in place of the first `mark` and looks no further, so a mark may stand just once in
// a template. The value goes in as it is, without escaping, so the caller must hand over text that
// fits the place: JSON for @TEXTS@, a plain language tag for @LANG@. A later call searches from
// the start again, through values already put in, so the order of calls matters when a value can
// hold a mark.
void ReplaceOnce(std::string& text, const std::string& mark, const std::string& value) {
  const size_t at = text.find(mark);
  // A mark that is not found changes nothing and reports nothing, so one renamed in the template
  // but not here reaches the browser as it stands. For @MAXDAYS@ or @TEXTS@ that is a syntax
  // error, and none of the script runs.
  if (at != std::string::npos) text.replace(at, mark.size(), value);
}

}  // namespace

// The span views the static array, so it stays valid for the whole run. Its order carries no
// meaning, as the script finds texts by name.
std::span<const char* const> PageTextKeys() { return kKeys; }

// The result depends on the language alone: the markup holds no texts and no figures, just empty
// elements with ids, which the script fills. An id changed in kPage must be changed in kScript
// too, or byId returns null there and the first use of it throws.
std::string DashboardPage(const std::string& htmlLang) {
  std::string page = kPage;
  // The language does more than label the page: the script reads it back from the html element and
  // passes it to toLocaleString, so it also decides how dates and times look.
  ReplaceOnce(page, "@LANG@", htmlLang);
  // The library's script tag stands before the page's own in kPage and must stay there: kScript
  // sets Chart.defaults and builds three charts while it loads, so Chart has to exist by then.
  // Both are paths on the station, as the script-src 'self' of kContentSecurityPolicy demands.
  ReplaceOnce(page, "@CHART@", kChartScriptPath);
  ReplaceOnce(page, "@SCRIPT@", kPageScriptPath);
  return page;
}

// Fills kScript with the limit and the texts. With a limit of 7, choosing the 1st to the 7th gives
// a difference of 6 days, plus 1 makes 7, and the report links show; up to the 8th makes 8, so the
// links give way to the IDS_DASH_REPORT_TOO_WIDE text. Zero switches the check off, because the
// script compares only when REPORT_MAX_DAYS is above 0. The check just hides links, so
// `reportMaxDays` should be the limit the server applies.
std::string DashboardScript(std::span<const std::pair<std::string, std::string>> texts, uint32_t reportMaxDays) {
  std::string json = "{";
  for (size_t i = 0; i < texts.size(); ++i) {
    // Key and text both go through JsonString, so a quote, backslash or line break in a
    // translation cannot end the literal early. The JSON stands directly after const T = as a
    // JavaScript object literal, with no parsing step. Should a key come twice, the later pair
    // wins. The comma goes before each pair but the first, and no pairs at all give {}.
    json += (i ? "," : "") + JsonString(texts[i].first) + ":" + JsonString(texts[i].second);
  }
  json += "}";
  std::string script = kScript;
  // The texts last: a text cannot hold a mark filled in after it.
  ReplaceOnce(script, "@MAXDAYS@", std::to_string(reportMaxDays));
  // @TEXTS@ stands above @MAXDAYS@ in kScript. Were the texts put in first, one holding @MAXDAYS@
  // would be found before the real mark, and the number would land in that text while
  // REPORT_MAX_DAYS kept its mark. The number is digits alone and cannot hold a mark, so it can go
  // first.
  ReplaceOnce(script, "@TEXTS@", json);
  return script;
}

// Compares the whole section name, capitals and blanks included, so a name not known here gives
// "en". The page still shows the texts it was handed in that case; just the lang attribute and the
// format of dates and times follow English. A further language section needs a line here to get
// its own tag.
std::string HtmlLanguage(const std::string& section) {
  if (section == "Simplified Chinese") return "zh-Hans";
  if (section == "Traditional Chinese") return "zh-Hant";
  return "en";
}

}  // namespace tesvar::dashboard
