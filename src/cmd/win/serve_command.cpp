/*
 * Serves the production dashboard over HTTP from the configured records, or only writes a new
 * token file and ends. RunServe settles the address, token and records, binds the port and then
 * hands each request to one Dashboard object, which checks it before any record is read. The page
 * and its script are built once at the start, while figures and lot reports are read from the
 * store on request. A failure before serving begins shows its message and ends with kExitSetUp.
 * The token reader also serves the gang's handler port.
 */
#include "cmd/win/serve_command.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/tesvar_app.h"
#include "cmd/exit_codes.h"
#include "cmd/win/console_output.h"
#include "common/utf8_text.h"
#include "common/win/local_day.h"
#include "common/win/whole_file.h"
#include "core/record_config.h"
#include "core/win/record_setup.h"
#include "dashboard/chart_script.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/figures_json.h"
#include "dashboard/host_header.h"
#include "dashboard/line_figures.h"
#include "dashboard/lot_streams.h"
#include "dashboard/request_check.h"
#include "dashboard/serve_options.h"
#include "dashboard/win/http_server.h"
#include "dashboard/win/token_file.h"
#include "records/local_days.h"
#include "core/win/guarded_config.h"

namespace tesvar::cmd {

namespace {

constexpr uint64_t kMaxTokenFileBytes = 4096;

// Pairs each key with its text in the current language as UTF-8, in the order of the keys. Keys
// are widened one char at a time, not decoded, so they have to be plain ASCII.
std::vector<std::pair<std::string, std::string>> ProfileTexts(std::span<const char* const> keys) {
  const CTesvarApp& app = TheApp();
  std::vector<std::pair<std::string, std::string>> texts;
  for (const char* key : keys) {
    const Text key16(key, key + std::char_traits<char>::length(key));
    texts.emplace_back(key, ToUtf8(app.GetLanguageText(key16)));
  }
  return texts;
}

// Returns the exit code so that a caller can show the message and leave in one statement.
int Fail(TextView key, const Text& parameter) {
  WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(key), parameter));
  return kExitSetUp;
}

// Keeps a reference to the store, which must outlive it, and its own copy of the access rules. The
// texts are fetched in the constructor, so a language changed later does not reach a running
// dashboard.
class Dashboard {
 public:
  Dashboard(records::RecordStore& store, dashboard::Access access, uint32_t reportMaxDays)
      : store_(store), access_(std::move(access)), report_(ProfileReportLanguage()), reportMaxDays_(reportMaxDays) {
    page_ = dashboard::DashboardPage(report_.htmlLang);
    script_ = dashboard::DashboardScript(ProfileTexts(dashboard::PageTextKeys()), reportMaxDays_);
  }

  // Any status but 200 leaves in the switch with a short plain reply. After that the resource
  // picks the answer, and what falls through all the tests is the request for figures.
  dashboard::HttpReply Answer(const dashboard::HttpRequestView& request) {
    const dashboard::CheckedRequest checked = dashboard::CheckRequest(
        request.method, request.target, request.host, request.authorization, request.cookie, access_);
    dashboard::HttpReply reply;
    reply.status = checked.status;
    switch (checked.status) {
      case 200: break;
      case 401: reply.body = "401 Unauthorized\n"; return reply;
      case 421:
        reply.body = "421 Misdirected request: without a token this dashboard answers only as 127.0.0.1, localhost "
                     "or [::1] with its port\n";
        return reply;
      case 404: reply.body = "404 Not found\n"; return reply;
      case 405: reply.body = "405 Only GET is answered\n"; return reply;
      default:
        reply.body = "400 Bad request: the page is GET / (its charts GET /chart.js), its figures GET /figures "
                     "(query: day=YYYY-MM-DD), the "
                     "lot report GET /report or /report.csv (query: from=YYYY-MM-DD, to=YYYY-MM-DD)\n";
        return reply;
    }
    if (checked.resource == dashboard::Resource::Page) {
      reply.contentType = "text/html; charset=utf-8";
      reply.body = page_;
      // A token given in the address is handed back as a cookie, so the page's later requests for
      // its scripts and figures can carry it without repeating it in their addresses. HttpOnly
      // keeps it from page scripts, and SameSite=Strict from requests that other sites start.
      if (checked.tokenInQuery) {
        reply.setCookie =
            std::string(dashboard::kTokenCookie) + "=" + access_.token + "; HttpOnly; SameSite=Strict; Path=/";
      }
      return reply;
    }
    if (checked.resource == dashboard::Resource::PageScript) {
      reply.contentType = "text/javascript; charset=utf-8";
      reply.body = script_;
      return reply;
    }
    if (checked.resource == dashboard::Resource::ChartScript) {
      reply.contentType = "text/javascript; charset=utf-8";
      reply.body = dashboard::ChartScript();
      return reply;
    }
    if (checked.resource == dashboard::Resource::Report || checked.resource == dashboard::Resource::ReportCsv) {
      return LotReport(checked);
    }
    dashboard::LineFigures figures;
    const records::StoreStatus status = dashboard::ReadLineFigures(store_, std::chrono::system_clock::now(),
                                                                   LocalDayStartUtc(checked.day), figures);
    // Set before the status is looked at, because the 503 reply is JSON too.
    reply.contentType = "application/json; charset=utf-8";
    if (!status.Ok()) {
      // The reason may name the server; the page only needs to know.
      reply.status = 503;
      reply.body = "{\"error\":\"records\"}";
      return reply;
    }
    reply.body = dashboard::FiguresJson(figures);
    return reply;
  }

 private:
  // The lot report of the local days asked for, read in slices between
  // which the server answers the page; the request check let through only
  // calendar days, which alone make the file's name.
  dashboard::HttpReply LotReport(const dashboard::CheckedRequest& checked) {
    dashboard::HttpReply reply;
    // Refused with 422 before any record is read, and the text names the limit in days.
    if (dashboard::ReportTooWide(checked.from, checked.to, reportMaxDays_)) {
      reply.status = 422;
      reply.body = ToUtf8(FormatWithOneString(TheApp().GetLanguageText(u"IDS_DASH_REPORT_TOO_WIDE"),
                                              FromUtf8(std::to_string(reportMaxDays_)))) +
                   "\n";
      return reply;
    }
    // The request names local days but the filter compares UTC moments, so both ends are converted
    // through LocalDayStartUtc.
    const auto [fromUtc, toUtc] = records::LocalDaysUtc(checked.from, checked.to, LocalDayStartUtc);
    const dashboard::LotFilter filter{fromUtc, toUtc, "", std::nullopt};
    // From 2024-03-01 to 2024-03-07 gives lot-2024-03-01-2024-03-07, with .csv or .html added. The
    // HTML report is also told the name of the CSV file for the same days.
    const std::string name = "lot-" + checked.from + "-" + checked.to;
    if (checked.resource == dashboard::Resource::ReportCsv) {
      reply.contentType = "text/csv; charset=utf-8";
      reply.attachment = name + ".csv";
      // A stream instead of a body: the rows are read from the store after this method has
      // returned, so the store has to live as long as the server runs.
      reply.stream = dashboard::LotCsvStream(store_, filter);
      return reply;
    }
    reply.contentType = "text/html; charset=utf-8";
    reply.attachment = name + ".html";
    reply.stream = dashboard::LotHtmlStream(store_, filter, report_, checked.from, checked.to, name + ".csv");
    return reply;
  }

  records::RecordStore& store_;
  dashboard::Access access_;
  dashboard::ReportLanguage report_;
  uint32_t reportMaxDays_;
  std::string page_;
  std::string script_;
};

// A file that already exists counts as a failure. The error number is shown only for the remaining
// failures, in brackets after the path.
int WriteNewToken(const Text& path) {
  uint32_t error = 0;
  switch (dashboard::WriteNewTokenFile(path, error)) {
    case dashboard::NewTokenFile::Written:
      WriteErrLine(FormatWithOneString(TheApp().GetLanguageText(u"IDS_SERVE_TOKEN_WRITTEN"), path));
      return kExitOk;
    case dashboard::NewTokenFile::Exists: return Fail(u"IDS_SERVE_TOKEN_EXISTS", path);
    default: return Fail(u"IDS_SERVE_TOKEN_NOT_WRITTEN", path + u" (" + FromUtf8(std::to_string(error)) + u")");
  }
}

}  // namespace

// The token is for use only when this returns kExitOk; otherwise the message has been shown. A
// status other than Ok, Empty or Weak is reported as too short.
int ReadTokenFile(const Text& path, std::string& token) {
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxTokenFileBytes);
  if (!bytes) return Fail(u"IDS_SERVE_TOKEN_UNREADABLE", path);
  switch (dashboard::ReadToken(*bytes, token)) {
    case dashboard::TokenStatus::Ok: return kExitOk;
    case dashboard::TokenStatus::Empty: return Fail(u"IDS_SERVE_TOKEN_EMPTY", path);
    case dashboard::TokenStatus::Weak: return Fail(u"IDS_SERVE_TOKEN_WEAK", path);
    default: return Fail(u"IDS_SERVE_TOKEN_SHORT", path);
  }
}

dashboard::ReportLanguage ProfileReportLanguage() {
  return {dashboard::HtmlLanguage(ToUtf8(TheApp().CurrentLanguage())), ProfileTexts(dashboard::LotReportTextKeys())};
}

int RunServe(const CommandLine& line) {
  const CTesvarApp& app = TheApp();
  // Writing a token needs neither the records nor a port, so it comes before both and nothing is
  // served afterwards.
  if (!line.newTokenFile.empty()) return WriteNewToken(line.newTokenFile);
  dashboard::ListenAddress address;
  if (!line.listen.empty()) dashboard::ParseListenAddress(ToUtf8(line.listen), address);

  std::string token;
  if (!line.tokenFile.empty()) {
    if (const int read = ReadTokenFile(line.tokenFile, token); read != kExitOk) return read;
  }

  std::unique_ptr<records::RecordStore> store;
  const core::ProductionConfig production = StationProductionConfig(*app.SettingReader(), app.settingFile);
  // Tested before the store is opened so that the message can say the records are switched off,
  // not that opening them failed.
  if (!production.records.enabled) {
    return Fail(u"IDS_SERVE_RECORDS_UNAVAILABLE", app.GetLanguageText(u"IDS_RECORDS_OFF"));
  }
  const records::StoreStatus opened = OpenConfiguredRecords(*app.SettingReader(), app.settingFile, store);
  if (!opened.Ok()) return Fail(u"IDS_SERVE_RECORDS_UNAVAILABLE", FromUtf8(opened.reason));

  const Text where = FromUtf8(address.host + ":" + std::to_string(address.port));
  dashboard::HttpServer server;
  std::string error;
  if (!server.Listen(address.host, address.port, error)) {
    WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_SERVE_CANNOT_LISTEN"), where) + u" (" +
                 FromUtf8(error) + u")");
    return kExitSetUp;
  }
  dashboard::Access access{token, address.port, {}};
  // Without a token, requests are judged by the host name they ask for, and DashboardHosts
  // supplies further names for that check. With a token the list stays empty.
  if (token.empty()) {
    access.hostNames = dashboard::ParseHostNames(
        ToUtf8(app.SettingReader()->GetString(app.settingFile, u"Production", u"DashboardHosts", u"", 1024)));
  }
  Dashboard dashboard(*store, std::move(access), production.lotReportMaxDays);
  WriteErrLine(FormatWithOneString(app.GetLanguageText(u"IDS_SERVE_LISTENING"), u"http://" + where + u"/"));
  // The lambda refers to the dashboard, and through it to the store; both live in this function's
  // frame until Run returns.
  server.Run([&](const dashboard::HttpRequestView& request) { return dashboard.Answer(request); });
  return kExitOk;
}

}  // namespace tesvar::cmd
